#include "platform/linux/atspi_offsets.h"

namespace caretaker::platform::linux_desktop {
namespace {

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Width in units of the character starting at `i` (2 for a full pair).
std::size_t widthAt(std::u16string_view text, std::size_t i) {
  return isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1]) ? 2 : 1;
}

}  // namespace

std::int64_t utf16OffsetOfCharacter(std::u16string_view text, std::int64_t characters) {
  if (characters <= 0) return characters;
  std::size_t i = 0;
  std::int64_t seen = 0;
  while (seen < characters && i < text.size()) {
    i += widthAt(text, i);
    ++seen;
  }
  return static_cast<std::int64_t>(i) + (characters - seen);
}

std::int64_t characterOffsetOfUtf16(std::u16string_view text, std::int64_t units, SplitPair split) {
  if (units <= 0) return units;
  std::size_t i = 0;
  std::int64_t characters = 0;
  const auto target = static_cast<std::uint64_t>(units);
  while (i < text.size() && i < target) {
    const std::size_t width = widthAt(text, i);
    if (i + width > target) {
      // `units` points at the low half of a pair.
      return characters + (split == SplitPair::after ? 1 : 0);
    }
    i += width;
    ++characters;
  }
  return characters + static_cast<std::int64_t>(target - i);
}

RangePayload utf16RangeOfCharacters(std::u16string_view text, std::int64_t start, std::int64_t end) {
  const std::int64_t location = utf16OffsetOfCharacter(text, start);
  return {location, utf16OffsetOfCharacter(text, end) - location};
}

CharacterSpan characterSpanOfUtf16(std::u16string_view text, RangePayload range) {
  return {characterOffsetOfUtf16(text, range.location, SplitPair::before),
          characterOffsetOfUtf16(text, range.location + range.length, SplitPair::after)};
}

std::int64_t characterCount(std::u16string_view text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += widthAt(text, i)) ++n;
  return n;
}

}  // namespace caretaker::platform::linux_desktop
