// Random texts (emoji, skin tones, Gecko's fillers, lone surrogates) and
// random ranges: whatever a toolkit answers, a range that is written lies
// exactly on characters and maps back to itself, and no offset read from a
// toolkit lands inside a surrogate pair.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/linux/atspi_offsets.h"

namespace caretaker::platform::linux_desktop {
namespace {

bool insidePair(const std::u16string& text, std::int64_t at) {
  if (at <= 0 || at >= static_cast<std::int64_t>(text.size())) return false;
  const auto i = static_cast<std::size_t>(at);
  return text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
}

TEST(AtspiOffsetsProperty, WrittenRangesLieOnCharactersAndMapBack) {
  const std::vector<std::u16string> pieces = {
      u"a", u"\u00e9", u" ", u"\U0001F600", u"\U0001F44D\U0001F3FD", u"\uFEFF", u"\U0001F600\uFEFF",
      std::u16string(1, char16_t(0xD83D)), std::u16string(1, char16_t(0xDE00)),
  };
  const std::vector<ToolkitTextRules> toolkits = {
      textRulesFor("gtk", "3.24.38"), textRulesFor("Qt", "6.4.2"), textRulesFor("Gecko", "153.9.0"),
      textRulesFor("Chromium", "1.0"), ToolkitTextRules{},
  };
  std::mt19937_64 rng(20240611);
  const auto below = [&](std::int64_t n) { return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)); };
  for (int round = 0; round < 4000; ++round) {
    std::u16string exposed;
    for (std::int64_t n = below(8); n > 0; --n) exposed += pieces[static_cast<std::size_t>(below(pieces.size()))];
    const ToolkitTextRules& rules = toolkits[static_cast<std::size_t>(below(toolkits.size()))];
    std::optional<std::int64_t> count;
    if (below(4) > 0) count = below(4) == 0 ? below(20) : characterCount(exposed) + below(2) * below(3);
    SCOPED_TRACE(testing::Message() << "round " << round);
    const auto field = decodeFieldText(rules, exposed, count);
    if (!field) continue;
    const auto size = static_cast<std::int64_t>(field->text.size());
    for (std::int64_t offset = 0; offset <= size + 1; ++offset) {
      const auto at = utf16OffsetOf(*field, offset);
      if (at) {
        EXPECT_FALSE(insidePair(field->text, *at));
      }
    }
    for (int tries = 0; tries < 8; ++tries) {
      const RangePayload range{below(size + 3) - 1, below(size + 3) - 1};
      const auto span = toolkitSpanOf(*field, range);
      if (!span) continue;
      EXPECT_GE(range.location, 0);
      EXPECT_LE(range.location + range.length, size);
      EXPECT_FALSE(insidePair(field->text, range.location));
      EXPECT_FALSE(insidePair(field->text, range.location + range.length));
      EXPECT_EQ(utf16RangeOf(*field, span->start, span->end), range);
    }
  }
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
