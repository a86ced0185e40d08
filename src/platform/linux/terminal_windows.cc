#include "platform/linux/terminal_windows.h"

#include <array>

namespace caretaker::platform::linux_desktop {
namespace {

// WM_CLASS names of terminal emulators, instance or class, lower case. GTK
// terminals built on VTE also report a terminal role on the accessibility
// bus; this table covers the ones that are not on the bus (xterm, rxvt,
// st, the GPU terminals) and the ones whose focus the bus does not show.
constexpr std::array<std::string_view, 32> kTerminalClasses{
    "xterm",          "uxterm",          "rxvt",           "urxvt",          "rxvt-unicode",
    "st",             "st-256color",     "stterm",         "alacritty",      "kitty",
    "foot",           "footclient",      "wezterm",        "org.wezfurlong.wezterm",
    "gnome-terminal", "gnome-terminal-server",             "kgx",            "org.gnome.console",
    "konsole",        "org.kde.konsole", "xfce4-terminal", "lxterminal",     "mate-terminal",
    "qterminal",      "terminator",      "tilix",          "terminology",    "sakura",
    "guake",          "tilda",           "yakuake",        "roxterm",
};

bool equalsLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool listed(std::string_view name) {
  if (name.empty()) return false;
  for (const std::string_view terminal : kTerminalClasses) {
    if (equalsLower(name, terminal)) return true;
  }
  return false;
}

}  // namespace

bool isTerminalWindowClass(std::string_view instance, std::string_view className) {
  return listed(instance) || listed(className);
}

}  // namespace caretaker::platform::linux_desktop
