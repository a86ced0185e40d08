#include <gtest/gtest.h>

#include <string_view>

#include "cli/dispatcher.h"

namespace caretaker::cli {
namespace {

// A command that sends keys or touches the keyboard's state on a platform
// set up without the keyboard would fail on a real desktop; one that never
// does should not pay for setting it up.
TEST(CommandKeys, OnlyTheKeyboardsCommandsSetUpTheKeyboard) {
  struct Case {
    std::string_view command;
    bool keys;
  };
  constexpr Case kCases[] = {
      {"type-text", true},
      {"trigger-paste-shortcut", true},
      {"get-caps-lock-state", true},
      {"set-caps-lock-state", true},
      {"insert-text", false},
      {"replace-selection", false},
      {"set-selection", false},
      {"get-selection", false},
      {"get-focused-element", false},
      {"describe-focused-element", false},
      {"describe-frontmost-application", false},
      {"write-pasteboard", false},
      {"permission-status", false},
      {"secure-input-status", false},
      // Not a command: it gets the whole platform, as before.
      {"", true},
      {"Insert-Text", true},
      {"type", true},
  };
  for (const Case& c : kCases) EXPECT_EQ(commandUsesKeys(c.command), c.keys) << c.command;
}

}  // namespace
}  // namespace caretaker::cli
