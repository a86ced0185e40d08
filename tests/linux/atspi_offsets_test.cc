#include "platform/linux/atspi_offsets.h"

#include <gtest/gtest.h>

#include <string>

namespace caretaker::platform::linux_desktop {
namespace {

// "a😀b": 3 characters, 4 UTF-16 units; the emoji spans units 1-2.
const std::u16string kEmoji = u"a\U0001F600b";
// Two emoji in a row: 2 characters, 4 units.
const std::u16string kTwoEmoji = u"\U0001F600\U0001F44D";

struct CharToUnitCase {
  const char* name;
  std::u16string text;
  std::int64_t characters;
  std::int64_t units;
};

TEST(AtspiOffsets, CharacterOffsetsBecomeUtf16Offsets) {
  const std::vector<CharToUnitCase> cases = {
      {"start", kEmoji, 0, 0},
      {"before the emoji", kEmoji, 1, 1},
      {"after the emoji", kEmoji, 2, 3},
      {"end", kEmoji, 3, 4},
      {"one past the end", kEmoji, 4, 5},
      {"far past the end", kEmoji, 10, 11},
      {"negative stays", kEmoji, -1, -1},
      {"between two emoji", kTwoEmoji, 1, 2},
      {"after two emoji", kTwoEmoji, 2, 4},
      {"plain BMP text", u"h\u00e9llo", 3, 3},
      {"empty text", u"", 2, 2},
      {"lone high surrogate counts as one", std::u16string(u"a") + char16_t(0xD83D) + u"b", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16OffsetOfCharacter(c.text, c.characters), c.units);
  }
}

struct UnitToCharCase {
  const char* name;
  std::u16string text;
  std::int64_t units;
  SplitPair split;
  std::int64_t characters;
};

TEST(AtspiOffsets, Utf16OffsetsBecomeCharacterOffsets) {
  const std::vector<UnitToCharCase> cases = {
      {"start", kEmoji, 0, SplitPair::before, 0},
      {"before the emoji", kEmoji, 1, SplitPair::before, 1},
      {"inside the pair, as a location", kEmoji, 2, SplitPair::before, 1},
      {"inside the pair, as an end", kEmoji, 2, SplitPair::after, 2},
      {"after the emoji", kEmoji, 3, SplitPair::before, 2},
      {"end", kEmoji, 4, SplitPair::after, 3},
      {"past the end", kEmoji, 6, SplitPair::before, 5},
      {"negative stays", kEmoji, -3, SplitPair::before, -3},
      {"inside the second emoji", kTwoEmoji, 3, SplitPair::before, 1},
      {"after two emoji", kTwoEmoji, 4, SplitPair::after, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(characterOffsetOfUtf16(c.text, c.units, c.split), c.characters);
  }
}

TEST(AtspiOffsets, RangesConvertBothWays) {
  // The selection "😀b" in characters [1, 3) is UTF-16 (1, 3).
  EXPECT_EQ(utf16RangeOfCharacters(kEmoji, 1, 3), (RangePayload{1, 3}));
  EXPECT_EQ(characterSpanOfUtf16(kEmoji, {1, 3}), (CharacterSpan{1, 3}));
  // A caret is an empty range on both sides.
  EXPECT_EQ(utf16RangeOfCharacters(kEmoji, 2, 2), (RangePayload{3, 0}));
  EXPECT_EQ(characterSpanOfUtf16(kEmoji, {3, 0}), (CharacterSpan{2, 2}));
  // A range that cuts the pair in half widens to the whole character.
  EXPECT_EQ(characterSpanOfUtf16(kEmoji, {2, 1}), (CharacterSpan{1, 2}));
  EXPECT_EQ(characterSpanOfUtf16(kEmoji, {0, 2}), (CharacterSpan{0, 2}));
  // Past the end stays past the end by the same amount.
  EXPECT_EQ(characterSpanOfUtf16(kEmoji, {4, 2}), (CharacterSpan{3, 5}));
}

TEST(AtspiOffsets, RoundTripsEveryCharacterBoundary) {
  const std::u16string text = u"x\U0001F600\u00e9\U0001F44Dz";
  const std::int64_t count = characterCount(text);
  ASSERT_EQ(count, 5);
  for (std::int64_t c = 0; c <= count; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(characterOffsetOfUtf16(text, utf16OffsetOfCharacter(text, c), SplitPair::before), c);
  }
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
