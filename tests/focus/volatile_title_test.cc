#include "focus/volatile_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf.h"

namespace caretaker::focus::volatile_title {
namespace {

std::string utf8(std::u16string_view text) { return text::utf16ToUtf8(text).value_or("<invalid>"); }

struct TitleCase {
  std::u16string input;
  bool sameWindow;
  std::u16string expected;
};

void expectNormalized(const std::vector<TitleCase>& cases) {
  for (const TitleCase& c : cases) {
    EXPECT_EQ(utf8(normalize(c.input, c.sameWindow)), utf8(c.expected))
        << "input \"" << utf8(c.input) << "\" sameWindow " << c.sameWindow;
  }
}

TEST(Normalize, WorkedExamples) {
  expectNormalized({
      {u"\u25CF Notes \u2014 Edited", true, u"Notes"},
      {u"\u25CF Notes \u2014 Edited", false, u"Notes \u2014 Edited"},
      {u"(3) Inbox \u00B7 Mail", false, u"(3) Inbox Mail"},
      {u"(3) Inbox \u00B7 Mail", true, u"Inbox Mail"},
      {u"photo.png \u2014 1920 \u00D7 1080", false, u"photo.png"},
      {u"Report [12+] - Memo", true, u"Report - Memo"},
      {u"Memo - wird gespeichert\u2026", true, u"Memo"},
      {u"  tab\tand  newline\n ", false, u"tab and newline"},
  });
}

TEST(Normalize, GlyphsAndWhitespace) {
  expectNormalized({
      {u"\u2605 \u25B6\uFE0F \U0001F600  \u2192", false, u""},
      {u"\u2764\uFE0F Love \U0001F468\u200D\U0001F469\u200D\U0001F467", false, u"Love"},
      {u"Build\u2705passed", false, u"Build passed"},  // a glyph between words leaves a space
      {u"\u00A9 2024", false, u"\u00A9 2024"},          // not every symbol is a glyph
      {u"a\u00A0\u00A0b\u3000c", false, u"a b c"},
      {u"a\u200Bb", false, u"a\u200Bb"},                // zero width space is not whitespace
      {u"a\r\n\r\nb", false, u"a b"},
      {u"", false, u""},
      {u"   ", true, u""},
  });
}

TEST(Normalize, MiddleDot) {
  expectNormalized({
      {u"\u00B7 Start", false, u"Start"},
      {u"End \u00B7", false, u"End"},
      {u"a\u00B7b", false, u"a\u00B7b"},      // part of a word
      {u"a \u00B7b", false, u"a \u00B7b"},
      {u"a \u00B7 \u00B7 b", false, u"a b"},  // neighbouring dots share their whitespace
  });
}

TEST(Normalize, DimensionMarker) {
  expectNormalized({
      {u"image.jpg - 800x600 - Preview", false, u"image.jpg - Preview"},
      {u"image.jpg \u2013 800 X 600 | Preview", false, u"image.jpg | Preview"},
      {u"photo.png \u2014 1920 \u00D7 1080 pixels", false, u"photo.png \u2014 1920 \u00D7 1080 pixels"},
      {u"photo.png \u2014 19200 \u00D7 1080", false, u"photo.png \u2014 19200 \u00D7 1080"},
      {u"photo.png\u20141920\u00D71080", false, u"photo.png\u20141920\u00D71080"},
  });
}

TEST(Normalize, SaveStateSuffixOnlyInTheSameWindow) {
  expectNormalized({
      {u"Notes \u2014 EDITED", true, u"Notes"},
      {u"Notes \u2014 EDITED", false, u"Notes \u2014 EDITED"},
      {u"Draft | Saving...", true, u"Draft"},
      {u"Brief \u2013 Gespeichert", true, u"Brief"},
      {u"Brief - bearbeitet \u2026", true, u"Brief"},
      {u"Saved - Notes", true, u"Saved - Notes"},    // only at the end
      {u"Notes - Edited copy", true, u"Notes - Edited copy"},
      {u"Notes-Edited", true, u"Notes-Edited"},      // needs whitespace around the dash
  });
}

TEST(Normalize, CountersOnlyInTheSameWindow) {
  expectNormalized({
      {u"[99+] Inbox", true, u"Inbox"},
      {u"[99+] Inbox", false, u"[99+] Inbox"},
      {u"(3)Inbox", true, u"(3)Inbox"},
      {u"(12345) Inbox", true, u"(12345) Inbox"},
      {u"Inbox (12) \u2022 Mail", true, u"Inbox \u2022 Mail"},
      {u"Inbox (12): Mail", true, u"Inbox (12): Mail"},  // the colon must stand apart
      {u"Inbox (12) : Mail", true, u"Inbox : Mail"},
      {u"Inbox (12)", true, u"Inbox"},
      {u"Report (2) draft", true, u"Report (2) draft"},
  });
}

TEST(NormalizeFingerprint, NormalizesEveryComponentAndKeepsTheirNumber) {
  EXPECT_EQ(normalizeFingerprint(u"1||x", false), u"1||x");
  EXPECT_EQ(normalizeFingerprint(u"", true), u"");
  EXPECT_EQ(normalizeFingerprint(u"||", true), u"||");
  EXPECT_EQ(normalizeFingerprint(u" 501 |com.apple.TextEdit|AXTextArea||| \u2605 Doc |\u25CF Notes \u2014 Edited", true),
            u"501|com.apple.TextEdit|AXTextArea|||Doc|Notes");
  EXPECT_EQ(normalizeFingerprint(u"501|a|b|||Doc|Notes \u2014 Edited", false), u"501|a|b|||Doc|Notes \u2014 Edited");
}

TEST(FingerprintIdentityPrefix, KeepsTheFirstFiveComponents) {
  EXPECT_EQ(fingerprintIdentityPrefix(u"501|com.apple.TextEdit|AXTextArea|||Doc|Window"),
            u"501|com.apple.TextEdit|AXTextArea||");
  EXPECT_EQ(fingerprintIdentityPrefix(u"a|b"), u"a|b");
  EXPECT_EQ(fingerprintIdentityPrefix(u"a|b|c|d|e"), u"a|b|c|d|e");
  EXPECT_EQ(fingerprintIdentityPrefix(u""), u"");
}

TEST(IsGlyph, RangeEdges) {
  struct Case {
    char32_t scalar;
    bool glyph;
  };
  const std::vector<Case> cases = {
      {0x218F, false}, {0x2190, true},  {0x21FF, true},   {0x2200, false},  {0x22FF, false},
      {0x2300, true},  {0x23FF, true},  {0x257F, false},  {0x2580, true},   {0x25FF, true},
      {0x27BF, true},  {0x27C0, false}, {0x2800, true},   {0x28FF, true},   {0x2900, false},
      {0x2AFF, false}, {0x2B00, true},  {0x2BFF, true},   {0x2C00, false},  {0x1F2FF, false},
      {0x1F300, true}, {0x1FAFF, true}, {0x1FB00, false}, {0x200C, false},  {0x200D, true},
      {0x200E, false}, {0xFE0D, false}, {0xFE0E, true},   {0xFE0F, true},   {0xFE10, false},
      {U'a', false},   {0x00B7, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isGlyph(c.scalar), c.glyph) << std::hex << static_cast<unsigned>(c.scalar);
}

}  // namespace
}  // namespace caretaker::focus::volatile_title
