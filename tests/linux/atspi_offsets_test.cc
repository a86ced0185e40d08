#include "platform/linux/atspi_offsets.h"

#include <gtest/gtest.h>

#include <string>

namespace caretaker::platform::linux_desktop {
namespace {

// "a😀b": 3 characters, 4 UTF-16 units; the emoji spans units 1-2.
const std::u16string kEmoji = u"a\U0001F600b";

ToolkitTextRules gtk() { return textRulesFor("gtk", "3.24.38"); }
ToolkitTextRules qt() { return textRulesFor("Qt", "6.4.2"); }
ToolkitTextRules gecko() { return textRulesFor("Gecko", "153.9.0"); }
ToolkitTextRules unmeasured() { return {}; }

struct DecodeCase {
  const char* name;
  ToolkitTextRules rules;
  std::u16string exposed;
  std::optional<std::int64_t> count;
  std::optional<std::u16string> text;  // null: the answers disagree
  TextUnit offsets = TextUnit::codePoints;
};

TEST(AtspiOffsets, DecodesWhatEachToolkitExposes) {
  const std::vector<DecodeCase> cases = {
      {"characters, count agrees", gtk(), kEmoji, 3, kEmoji, TextUnit::codePoints},
      {"characters, count of units disagrees", gtk(), kEmoji, 4, std::nullopt},
      {"characters, no count asked", gtk(), kEmoji, std::nullopt, kEmoji, TextUnit::codePoints},
      {"empty", gtk(), u"", 0, u"", TextUnit::codePoints},
      {"units, count agrees", qt(), kEmoji, 4, kEmoji, TextUnit::utf16Units},
      {"units, count of characters disagrees", qt(), kEmoji, 3, std::nullopt},
      {"fillers dropped", gecko(), u"a\U0001F600\uFEFFb", 4, kEmoji, TextUnit::utf16Units},
      {"a real U+FEFF after the filler stays", gecko(), u"\U0001F600\uFEFF\uFEFF", 3, u"\U0001F600\uFEFF",
       TextUnit::utf16Units},
      {"a count lagging behind the text", gecko(), u"a\U0001F600\uFEFFb", 0, std::nullopt},
      {"an emoji without its filler", gecko(), kEmoji, 4, std::nullopt},
      {"unmeasured, plain text needs no count", unmeasured(), u"h\u00e9llo", std::nullopt, u"h\u00e9llo",
       TextUnit::codePoints},
      {"unmeasured, count of characters", unmeasured(), kEmoji, 3, kEmoji, TextUnit::codePoints},
      {"unmeasured, count of units", unmeasured(), kEmoji, 4, kEmoji, TextUnit::utf16Units},
      {"unmeasured, count of neither", unmeasured(), kEmoji, 5, std::nullopt},
      {"unmeasured emoji without a count", unmeasured(), kEmoji, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto field = decodeFieldText(c.rules, c.exposed, c.count);
    ASSERT_EQ(field.has_value(), c.text.has_value());
    if (!field) continue;
    EXPECT_EQ(field->text, *c.text);
    EXPECT_EQ(field->offsets, c.offsets);
  }
}

TEST(AtspiOffsets, ToolkitOffsetsBecomeUtf16Offsets) {
  const FieldText characters{kEmoji, TextUnit::codePoints};
  const FieldText units{kEmoji, TextUnit::utf16Units};
  struct Case {
    const FieldText* field;
    std::int64_t offset;
    std::optional<std::int64_t> utf16;
  };
  const std::vector<Case> cases = {
      {&characters, 0, 0},  {&characters, 1, 1},  {&characters, 2, 3},   {&characters, 3, 4},
      // Past the end stays past the end by as much; negative stays.
      {&characters, 5, 6},  {&characters, -1, -1}, {&units, 1, 1},       {&units, 3, 3},
      // Inside the pair: no place in the text.
      {&units, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.field == &units ? "units " : "characters ") << c.offset);
    EXPECT_EQ(utf16OffsetOf(*c.field, c.offset), c.utf16);
  }
  EXPECT_EQ(utf16RangeOf(characters, 1, 3), (RangePayload{1, 3}));
  EXPECT_EQ(utf16RangeOf(units, 1, 3), (RangePayload{1, 2}));
  EXPECT_EQ(utf16RangeOf(units, 0, 2), std::nullopt);
}

TEST(AtspiOffsets, RangesToWriteLieExactlyOnCharacters) {
  const FieldText characters{kEmoji, TextUnit::codePoints};
  const FieldText units{kEmoji, TextUnit::utf16Units};
  struct Case {
    const char* name;
    const FieldText* field;
    RangePayload range;
    std::optional<ToolkitSpan> span;
  };
  const std::vector<Case> cases = {
      {"the emoji", &characters, {1, 2}, ToolkitSpan{1, 2}},
      {"after the emoji", &characters, {3, 1}, ToolkitSpan{2, 3}},
      {"a caret at the end", &characters, {4, 0}, ToolkitSpan{3, 3}},
      {"the emoji in units", &units, {1, 2}, ToolkitSpan{1, 3}},
      {"starting inside the pair", &characters, {2, 1}, std::nullopt},
      {"ending inside the pair", &units, {0, 2}, std::nullopt},
      {"a caret inside the pair", &characters, {2, 0}, std::nullopt},
      {"past the end", &characters, {4, 1}, std::nullopt},
      {"starting past the end", &units, {5, 0}, std::nullopt},
      {"negative", &characters, {-1, 1}, std::nullopt},
      {"too long to add", &characters, {1, INT64_MAX}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toolkitSpanOf(*c.field, c.range), c.span);
  }
}

TEST(AtspiOffsets, RoundTripsEveryCharacterBoundary) {
  const FieldText field{u"x\U0001F600\u00e9\U0001F44Dz", TextUnit::codePoints};
  ASSERT_EQ(characterCount(field.text), 5);
  for (std::int64_t c = 0; c <= 5; ++c) {
    SCOPED_TRACE(c);
    const auto utf16 = utf16OffsetOf(field, c);
    ASSERT_TRUE(utf16);
    EXPECT_EQ(toolkitSpanOf(field, {*utf16, 0}), (ToolkitSpan{c, c}));
  }
}

TEST(AtspiOffsets, InsertLengthsInEachUnit) {
  const std::u16string text = u"\u00e9\U0001F600z";
  EXPECT_EQ(lengthIn(TextUnit::utf8Bytes, text), 7);
  EXPECT_EQ(lengthIn(TextUnit::utf16Units, text), 4);
  EXPECT_EQ(lengthIn(TextUnit::codePoints, text), 3);
  EXPECT_EQ(lengthIn(TextUnit::utf8Bytes, u"\u20ac"), 3);
  EXPECT_TRUE(hasAstral(text));
  EXPECT_FALSE(hasAstral(u"h\u00e9llo"));
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
