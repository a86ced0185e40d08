#include <gtest/gtest.h>

#include <string_view>

#include "cli/dispatcher.h"

namespace caretaker::cli {
namespace {

// A command that sends keys or touches the keyboard's state on a platform
// set up without the keyboard would fail on a real desktop; one that never
// does should not pay for setting it up. Only the element commands have
// the window in front read ahead.
TEST(PlatformUse, EachCommandGetsWhatItAsksOfTheDesktop) {
  struct Case {
    std::string_view command;
    bool keys;
    bool focusedElement;
  };
  constexpr Case kCases[] = {
      {"type-text", true, false},
      {"trigger-paste-shortcut", true, false},
      {"get-caps-lock-state", true, false},
      {"set-caps-lock-state", true, false},
      {"insert-text", false, true},
      {"replace-selection", false, true},
      {"set-selection", false, true},
      {"get-selection", false, true},
      {"get-focused-element", false, true},
      {"describe-focused-element", false, true},
      {"describe-frontmost-application", false, false},
      {"write-pasteboard", false, false},
      {"permission-status", false, false},
      {"secure-input-status", false, false},
      // Not a command: it gets the keyboard, as before.
      {"", true, false},
      {"Insert-Text", true, false},
      {"type", true, false},
  };
  for (const Case& c : kCases) {
    const platform::PlatformUse use = platformUseOf(c.command);
    EXPECT_EQ(use.keys, c.keys) << c.command;
    EXPECT_EQ(use.focusedElement, c.focusedElement) << c.command;
  }
}

}  // namespace
}  // namespace caretaker::cli
