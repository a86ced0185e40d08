/*
 * Converts between the offsets a toolkit counts in and UTF-16 offsets. decodeFieldText comes
 * first: it cleans the exposed text and settles the unit, and the FieldText it returns is what the
 * conversions in both directions work on. They differ only where the text holds surrogate pairs,
 * and an offset between the halves of a pair is refused, not rounded.
 */
#include "platform/linux/atspi_offsets.h"

namespace caretaker::platform::linux_desktop {
namespace {

constexpr char16_t kFiller = u'\uFEFF';

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Width in units of the character starting at `i` (2 for a full pair).
std::size_t widthAt(std::u16string_view text, std::size_t i) {
  // An unpaired surrogate has width 1, so a loop that steps by this width moves forward on
  // malformed text too. The bounds test keeps a high surrogate at the very end from reading past
  // the text.
  return isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1]) ? 2 : 1;
}

// Whether UTF-16 offset `units` falls between the halves of a pair.
bool splitsPair(std::u16string_view text, std::int64_t units) {
  // The start and the end of the text cannot split a pair, and returning early keeps both index
  // accesses below in range.
  if (units <= 0 || units >= static_cast<std::int64_t>(text.size())) return false;
  const auto i = static_cast<std::size_t>(units);
  return isLow(text[i]) && isHigh(text[i - 1]);
}

// The text without the filler after each character outside the BMP; null
// when such a character has no filler after it.
std::optional<std::u16string> withoutFillers(std::u16string_view exposed) {
  std::u16string text;
  text.reserve(exposed.size());
  for (std::size_t i = 0; i < exposed.size();) {
    const std::size_t width = widthAt(exposed, i);
    text.append(exposed.substr(i, width));
    i += width;
    if (width == 2) {
      if (i >= exposed.size() || exposed[i] != kFiller) return std::nullopt;
      ++i;
    }
  }
  return text;
}

// The UTF-16 offset of code point offset `characters`; past the end, one
// unit per character.
std::int64_t utf16OffsetOfCharacter(std::u16string_view text, std::int64_t characters) {
  if (characters <= 0) return characters;
  std::size_t i = 0;
  std::int64_t seen = 0;
  while (seen < characters && i < text.size()) {
    i += widthAt(text, i);
    ++seen;
  }
  // For "a", a pair and "b" (4 units, 3 characters), offset 2 gives 3, and offset 5 gives 4 + 2 =
  // 6, still past the end.
  return static_cast<std::int64_t>(i) + (characters - seen);
}

// The code point offset of a UTF-16 offset that is not inside a pair.
std::int64_t characterOffsetOfUtf16(std::u16string_view text, std::int64_t units) {
  std::int64_t characters = 0;
  std::size_t i = 0;
  while (i < text.size() && static_cast<std::int64_t>(i) < units) {
    i += widthAt(text, i);
    ++characters;
  }
  return characters;
}

}  // namespace

bool hasAstral(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (widthAt(text, i) == 2) return true;
  }
  return false;
}

std::int64_t characterCount(std::u16string_view text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += widthAt(text, i)) ++n;
  return n;
}

std::optional<FieldText> decodeFieldText(const ToolkitTextRules& rules, std::u16string_view exposed,
                                         std::optional<std::int64_t> count) {
  FieldText field;
  if (rules.astralFillers) {
    auto text = withoutFillers(exposed);
    if (!text) return std::nullopt;
    field.text = std::move(*text);
    // A pair with its filler is two characters to the toolkit, and the pair alone is two units.
    // With the fillers removed, the toolkit's offsets therefore match UTF-16 offsets in the text.
    field.offsets = TextUnit::utf16Units;
    // The exposed characters are what the toolkit counts.
    if (count && *count != characterCount(exposed)) return std::nullopt;
    return field;
  }
  field.text = std::u16string(exposed);
  const auto inCodePoints = characterCount(field.text);
  const auto inUnits = static_cast<std::int64_t>(field.text.size());
  // A measured toolkit's unit is taken from the rules, so the count can only confirm or refute it.
  if (rules.measured) {
    field.offsets = rules.offsets;
    if (count && *count != (field.offsets == TextUnit::utf16Units ? inUnits : inCodePoints)) return std::nullopt;
    return field;
  }
  if (inCodePoints == inUnits) {
    // Every unit agrees on this text.
    if (count && *count != inUnits) return std::nullopt;
    return field;
  }
  // The text holds a pair and the unit is unknown, so only the count can decide. For "a" and a
  // pair, a count of 2 means code points, 3 means UTF-16 units, and 4 rejects the field.
  if (!count) return std::nullopt;
  if (*count == inCodePoints) {
    field.offsets = TextUnit::codePoints;
  } else if (*count == inUnits) {
    field.offsets = TextUnit::utf16Units;
  } else {
    return std::nullopt;
  }
  return field;
}

std::optional<std::int64_t> utf16OffsetOf(const FieldText& field, std::int64_t offset) {
  // A code point offset cannot land inside a pair, so it needs no split check.
  if (field.offsets == TextUnit::codePoints) return utf16OffsetOfCharacter(field.text, offset);
  if (splitsPair(field.text, offset)) return std::nullopt;
  return offset;
}

std::optional<RangePayload> utf16RangeOf(const FieldText& field, std::int64_t start, std::int64_t end) {
  const auto from = utf16OffsetOf(field, start);
  const auto to = utf16OffsetOf(field, end);
  if (!from || !to) return std::nullopt;
  // RangePayload holds a location and a length, not an end: offsets 2 and 5 become {2, 3}.
  return RangePayload{*from, *to - *from};
}

std::optional<ToolkitSpan> toolkitSpanOf(const FieldText& field, RangePayload range) {
  const auto size = static_cast<std::int64_t>(field.text.size());
  // The length is compared with what remains after the location, because adding the two first
  // could overflow for huge values.
  if (range.location < 0 || range.length < 0 || range.location > size || range.length > size - range.location) {
    return std::nullopt;
  }
  const std::int64_t end = range.location + range.length;
  if (splitsPair(field.text, range.location) || splitsPair(field.text, end)) return std::nullopt;
  if (field.offsets == TextUnit::utf16Units) return ToolkitSpan{range.location, end};
  return ToolkitSpan{characterOffsetOfUtf16(field.text, range.location), characterOffsetOfUtf16(field.text, end)};
}

std::int64_t lengthIn(TextUnit unit, std::u16string_view text) {
  switch (unit) {
    case TextUnit::utf16Units: return static_cast<std::int64_t>(text.size());
    case TextUnit::codePoints: return characterCount(text);
    case TextUnit::utf8Bytes: {
      std::int64_t bytes = 0;
      for (std::size_t i = 0; i < text.size(); i += widthAt(text, i)) {
        const char16_t u = text[i];
        // UTF-8 takes 4 bytes for a pair, 1 below 0x80, 2 below 0x800 and 3 for the rest: U+00E9
        // takes 2, U+20AC takes 3. An unpaired surrogate is counted as 3.
        bytes += widthAt(text, i) == 2 ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
      }
      return bytes;
    }
  }
  return 0;
}

}  // namespace caretaker::platform::linux_desktop
