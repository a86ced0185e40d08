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

// What the focus lookup and the reads skip or ask differently, by toolkit
// and version: rules measured on one version must not reach versions that
// were not measured.
TEST(AtspiToolkits, CallsSkippedByVersion) {
  struct Case {
    const char* name;
    const char* version;
    Presence rootCollection;
    bool largestEnd;
    bool noHelpText;
    bool noIdentifier;
  };
  const std::vector<Case> cases = {
      {"gtk", "3.24.38", Presence::present, false, false, false},
      {"GAIL", "", Presence::present, false, false, false},
      {"GTK", "4.8.3", Presence::absent, true, false, true},
      {"GTK", "4.6", Presence::absent, true, false, true},
      // A later GTK 4 keeps what holds for all of 4.x, not what was seen on 4.8.
      {"GTK", "4.10.1", Presence::absent, true, false, false},
      {"GTK", "4", Presence::absent, true, false, false},
      {"Qt", "5.15.8", Presence::absent, false, true, true},
      {"Qt", "6.4.2", Presence::absent, false, true, true},
      {"Qt", "6.0", Presence::absent, false, true, true},
      {"Qt", "6.5.0", Presence::absent, false, false, false},
      {"Qt", "6", Presence::absent, false, false, false},
      {"Qt", "7.0", Presence::absent, false, false, false},
      {"Qt", "", Presence::absent, false, false, false},
      {"Gecko", "153.9.0", Presence::present, false, false, false},
      {"Chromium", "1.0", Presence::present, false, false, false},
      {"GTK", "5.0", Presence::unknown, false, false, false},
      {"Tk", "8.6", Presence::unknown, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.version);
    const ToolkitTextRules rules = textRulesFor(c.name, c.version);
    EXPECT_EQ(rules.rootCollection, c.rootCollection);
    EXPECT_EQ(rules.wholeTextByLargestEnd, c.largestEnd);
    EXPECT_EQ(rules.noHelpText, c.noHelpText);
    EXPECT_EQ(rules.noIdentifier, c.noIdentifier);
  }
}

// The version is asked only where the rules of the name depend on it.
TEST(AtspiToolkits, VersionNeededOnlyWhereRulesDiffer) {
  EXPECT_TRUE(textRulesDependOnVersion("gtk"));
  EXPECT_TRUE(textRulesDependOnVersion("GTK"));
  EXPECT_TRUE(textRulesDependOnVersion("Qt"));
  EXPECT_FALSE(textRulesDependOnVersion("Gecko"));
  EXPECT_FALSE(textRulesDependOnVersion("Chromium"));
  EXPECT_FALSE(textRulesDependOnVersion("GAIL"));
  EXPECT_FALSE(textRulesDependOnVersion("Tk"));
  EXPECT_FALSE(textRulesDependOnVersion(""));
  // Without its version a name whose rules do not depend on it gets them all.
  EXPECT_TRUE(textRulesFor("Gecko", "").measured);
  EXPECT_TRUE(textRulesFor("Chromium", "").measured);
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
