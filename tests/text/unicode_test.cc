#include "text/unicode.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>
#include <vector>

namespace caretaker::text {
namespace {

struct ClusterCase {
  const char* name;
  std::u16string text;
  std::vector<std::u16string> clusters;
};

TEST(GraphemeClusters, SplitsIntoUserPerceivedCharacters) {
  const std::vector<ClusterCase> cases = {
      {"empty", u"", {}},
      {"ascii", u"ab c", {u"a", u"b", u" ", u"c"}},
      {"crlf stays together", u"a\r\nb", {u"a", u"\r\n", u"b"}},
      {"lone cr and lf", u"\n\r", {u"\n", u"\r"}},
      {"combining mark", u"e\u0301x", {u"e\u0301", u"x"}},
      {"surrogate pair", u"a\U0001F600", {u"a", u"\U0001F600"}},
      {"skin tone modifier", u"\U0001F44D\U0001F3FD!", {u"\U0001F44D\U0001F3FD", u"!"}},
      {"zwj family", u"\U0001F468\u200D\U0001F469\u200D\U0001F467", {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
      {"flag", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {u"\U0001F1E9\U0001F1EA", u"\U0001F1EB\U0001F1F7"}},
      {"heart with variation selector", u"\u2764\uFE0Fx", {u"\u2764\uFE0F", u"x"}},
      {"lone surrogate", std::u16string{u'\xD83D', u'a'}, {std::u16string{u'\xD83D'}, u"a"}},
      {"space takes a combining mark", u" \u0301a", {u" \u0301", u"a"}},
  };
  for (const ClusterCase& c : cases) {
    const std::vector<std::u16string_view> views = graphemeClusters(c.text);
    const std::vector<std::u16string> got(views.begin(), views.end());
    EXPECT_EQ(got, c.clusters) << c.name;
  }
}

TEST(FirstScalar, DecodesPairsAndKeepsLoneSurrogates) {
  EXPECT_EQ(firstScalar(u""), std::nullopt);
  EXPECT_EQ(firstScalar(u"ab"), U'a');
  EXPECT_EQ(firstScalar(u"\U0001F600x"), U'\U0001F600');
  EXPECT_EQ(firstScalar(std::u16string{u'\xD83D', u'a'}), char32_t{0xD83D});
  EXPECT_EQ(firstScalar(std::u16string{u'\xDE00'}), char32_t{0xDE00});
}

TEST(CanonicallyEqual, ComparesUnderCanonicalEquivalenceOnly) {
  struct Case {
    std::u16string a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {u"", u"", true},
      {u"abc", u"abc", true},
      {u"abc", u"abd", false},
      {u"caf\u00E9", u"cafe\u0301", true},
      {u"\u00C5", u"\u212B", true},                // angstrom sign
      {u"K", u"\u212A", true},                     // kelvin sign decomposes to ASCII
      {u";", u"\u037E", true},                     // greek question mark
      {u"a\u0301\u0323", u"a\u0323\u0301", true},  // marks are reordered
      {u"a", u"A", false},                         // no case folding
      {u"\uFB01", u"fi", false},                   // compatibility only
      {u"e\u0301", u"e", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal);
    EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal);
  }
}

TEST(LowercaseFull, AppliesTheFullMappingIndependentOfLanguage) {
  EXPECT_EQ(lowercaseFull(u"AXTextField CodeMirror"), u"axtextfield codemirror");
  EXPECT_EQ(lowercaseFull(u"\u00DCNICODE"), u"\u00FCnicode");
  EXPECT_EQ(lowercaseFull(u"\u0130"), u"i\u0307");                   // one scalar becomes two
  EXPECT_EQ(lowercaseFull(u"\u03A3\u0391\u03A3"), u"\u03C3\u03B1\u03C2");  // final sigma
  EXPECT_EQ(lowercaseFull(u""), u"");
}

TEST(WhitespaceScalars, FollowTheirUnicodeDefinitions) {
  struct Case {
    char32_t scalar;
    bool whiteSpace;
    bool whitespaceOrNewline;
  };
  const std::vector<Case> cases = {
      {U' ', true, true},     {U'\t', true, true},   {U'\n', true, true},   {U'\r', true, true},
      {0x0B, true, true},     {0x0C, true, true},    {0x85, true, true},    {0xA0, true, true},
      {0x1680, true, true},   {0x2007, true, true},  {0x2028, true, true},  {0x2029, true, true},
      {0x202F, true, true},   {0x3000, true, true},  {U'a', false, false},  {0x1C, false, false},
      {0x200B, false, false},  // zero width space is a format character
      {0x180E, false, false},  // no longer a space since Unicode 6.3
      {0xFEFF, false, false},  {0x1F600, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isWhiteSpaceScalar(c.scalar), c.whiteSpace) << std::hex << static_cast<unsigned>(c.scalar);
    EXPECT_EQ(isWhitespaceOrNewlineScalar(c.scalar), c.whitespaceOrNewline)
        << std::hex << static_cast<unsigned>(c.scalar);
  }
}

// The process language changes how dotted and dotless i fold; each test puts
// back the language it found.
class ContainsIgnoringCase : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = icu::Locale::getDefault(); }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }
  static void useLanguage(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
    ASSERT_TRUE(U_SUCCESS(status));
  }

 private:
  icu::Locale saved_;
};

TEST_F(ContainsIgnoringCase, MatchesAnyLetterCaseWithinWholeCharacters) {
  useLanguage("en_US");
  struct Case {
    std::u16string haystack, needle;
    bool contained;
  };
  const std::vector<Case> cases = {
      {u"Secure text field", u"secure", true},
      {u"SECURE", u"secure", true},
      {u"Insecure input", u"secure", true},
      {u"text field", u"secure", false},
      {u"", u"secure", false},
      {u"anything", u"", true},
      {u"secur", u"secure", false},
      {u"s\u00E9cure", u"secure", false},       // accents count
      {u"secur\u00E9", u"secure", false},       // the match would end inside \u00E9
      {u"secure\u0301", u"secure", false},      // the same, decomposed
      {u"caf\u00E9 au lait", u"CAFE\u0301", true},  // canonical equivalence
      {u"Stra\u00DFe", u"STRASSE", true},       // full case folding
  };
  for (const Case& c : cases) {
    EXPECT_EQ(containsIgnoringCase(c.haystack, c.needle), c.contained);
  }
}

TEST_F(ContainsIgnoringCase, FollowsTurkicCaseRulesInTurkish) {
  useLanguage("en_US");
  EXPECT_TRUE(containsIgnoringCase(u"ISTANBUL", u"istanbul"));
  EXPECT_FALSE(containsIgnoringCase(u"\u0130STANBUL", u"istanbul"));
  useLanguage("tr_TR");
  EXPECT_FALSE(containsIgnoringCase(u"ISTANBUL", u"istanbul"));
  EXPECT_TRUE(containsIgnoringCase(u"\u0130STANBUL", u"istanbul"));
}

}  // namespace
}  // namespace caretaker::text
