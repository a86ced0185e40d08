#include "platform/linux/atspi_toolkits.h"

#include <gtest/gtest.h>

namespace caretaker::platform::linux_desktop {
namespace {

TEST(AtspiToolkits, RulesByNameAndVersion) {
  struct Case {
    const char* name;
    const char* version;
    bool measured;
    TextUnit offsets;
    TextUnit insertLength;
    bool fillers;
    bool selectionLater;
  };
  const std::vector<Case> cases = {
      {"gtk", "3.24.38", true, TextUnit::codePoints, TextUnit::utf8Bytes, false, false},
      {"GTK", "4.8.3", true, TextUnit::codePoints, TextUnit::utf8Bytes, false, false},
      {"Qt", "5.15.8", true, TextUnit::utf16Units, TextUnit::utf16Units, false, false},
      {"Qt", "6.4.2", true, TextUnit::utf16Units, TextUnit::utf16Units, false, false},
      {"Gecko", "153.9.0", true, TextUnit::utf16Units, TextUnit::utf16Units, true, true},
      {"Chromium", "1.0", true, TextUnit::codePoints, TextUnit::codePoints, false, true},
      // A GTK that was not measured, or one that does not say its version.
      {"GTK", "5.0", false, TextUnit::codePoints, TextUnit::codePoints, false, false},
      {"GTK", "", false, TextUnit::codePoints, TextUnit::codePoints, false, false},
      {"", "", false, TextUnit::codePoints, TextUnit::codePoints, false, false},
      {"Qtx", "6.4", false, TextUnit::codePoints, TextUnit::codePoints, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.version);
    const ToolkitTextRules rules = textRulesFor(c.name, c.version);
    EXPECT_EQ(rules.measured, c.measured);
    EXPECT_EQ(rules.offsets, c.offsets);
    EXPECT_EQ(rules.insertLength, c.insertLength);
    EXPECT_EQ(rules.astralFillers, c.fillers);
    EXPECT_EQ(rules.selectionAppliesLater, c.selectionLater);
  }
  EXPECT_TRUE(textRulesFor("Chromium", "1.0").selectionWrongWithAstral);
  EXPECT_FALSE(textRulesFor("Gecko", "153.9.0").selectionWrongWithAstral);
  EXPECT_TRUE(textRulesFor("Gecko", "153.9.0").editsIgnored);
  EXPECT_FALSE(textRulesFor("GTK", "4.8.3").editsIgnored);
  EXPECT_TRUE(textRulesFor("Gecko", "153.9.0").firstAnswersEmpty);
  EXPECT_FALSE(textRulesFor("Qt", "5.15.8").firstAnswersEmpty);
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
