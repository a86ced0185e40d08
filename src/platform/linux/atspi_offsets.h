#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/atspi_toolkits.h"
#include "vocabulary/range.h"

namespace caretaker::platform::linux_desktop {

// A text field's contents as the helper counts them (UTF-16), with the unit
// its toolkit counts offsets in (code points or UTF-16 units).
struct FieldText {
  std::u16string text;
  TextUnit offsets = TextUnit::codePoints;
};

// What a toolkit answered for a field: its exposed text (GetText) and, when
// asked, CharacterCount. Undoes the toolkit's exposure (Gecko's fillers),
// decides the offset unit and checks the count against the text. Null when
// the answers disagree: then no offset over the text can be trusted.
std::optional<FieldText> decodeFieldText(const ToolkitTextRules& rules, std::u16string_view exposed,
                                         std::optional<std::int64_t> characterCount);

// Whether the text holds a character outside the Basic Multilingual Plane,
// where code points and UTF-16 units part ways.
bool hasAstral(std::u16string_view text);

// The number of code points in `text` (an unpaired surrogate counts as one).
std::int64_t characterCount(std::u16string_view text);

// A toolkit offset as a UTF-16 offset. Offsets past the end carry on one
// unit per position, so that an out-of-range answer stays out of range;
// negative offsets are unchanged. Null for an offset that falls inside a
// surrogate pair (a UTF-16 toolkit's, or Gecko's filler position).
std::optional<std::int64_t> utf16OffsetOf(const FieldText& field, std::int64_t toolkitOffset);

// A toolkit range [start, end) as a UTF-16 range; null as above.
std::optional<RangePayload> utf16RangeOf(const FieldText& field, std::int64_t start, std::int64_t end);

// A UTF-16 range to write, in toolkit offsets [start, end). Null when it
// cannot be written exactly: negative, past the end of the text, or with an
// end inside a surrogate pair (no toolkit would keep the pair whole).
struct ToolkitSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  friend bool operator==(const ToolkitSpan&, const ToolkitSpan&) = default;
};
std::optional<ToolkitSpan> toolkitSpanOf(const FieldText& field, RangePayload range);

// The length of `text` in `unit`, for InsertText.
std::int64_t lengthIn(TextUnit unit, std::u16string_view text);

}  // namespace caretaker::platform::linux_desktop
