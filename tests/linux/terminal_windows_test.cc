#include "platform/linux/terminal_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace caretaker::platform::linux_desktop {
namespace {

TEST(TerminalWindows, KnownTerminalsByInstanceOrClass) {
  struct Case {
    const char* instance;
    const char* className;
    bool terminal;
  };
  const Case cases[] = {
      {"xterm", "XTerm", true},
      {"urxvt", "URxvt", true},
      {"gnome-terminal-server", "Gnome-terminal", true},
      {"Alacritty", "Alacritty", true},
      {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true},
      {"", "kitty", true},
      {"zenity", "Zenity", false},
      {"navigator", "firefox-esr", false},
      {"", "", false},
      // Prefixes and suffixes of a terminal's name are other programs.
      {"xterminal", "Xterminal", false},
      {"stalonetray", "stalonetray", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.instance) + "/" + c.className);
    EXPECT_EQ(isTerminalWindowClass(c.instance, c.className), c.terminal);
  }
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
