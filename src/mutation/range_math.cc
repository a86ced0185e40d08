#include "mutation/range_math.h"

#include <algorithm>

namespace caretaker::mutation {
namespace {

std::int64_t lengthOf(std::u16string_view text) {
  // A string_view never exceeds PTRDIFF_MAX units, which fits in 64 bits.
  return static_cast<std::int64_t>(text.size());
}

}  // namespace

bool activeRangeFits(const RangePayload& range, std::int64_t valueLength) {
  if (range.location < 0 || range.length < 0) return false;
  if (range.location > valueLength) return false;
  // Both sides are non-negative here, so the subtraction cannot overflow
  // where location + length could.
  return range.length <= valueLength - range.location;
}

std::u16string replaceRange(std::u16string_view value, const RangePayload& range, std::u16string_view insert) {
  const std::int64_t size = lengthOf(value);
  const std::int64_t location = std::clamp<std::int64_t>(range.location, 0, size);
  const std::int64_t length = std::clamp<std::int64_t>(range.length, 0, size - location);
  const auto start = static_cast<std::size_t>(location);
  const auto end = static_cast<std::size_t>(location + length);
  std::u16string result;
  result.reserve(value.size() - (end - start) + insert.size());
  result.append(value.substr(0, start));
  result.append(insert);
  result.append(value.substr(end));
  return result;
}

std::optional<std::u16string> stringSlice(std::u16string_view text, const RangePayload& range) {
  if (!activeRangeFits(range, lengthOf(text))) return std::nullopt;
  return std::u16string(text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)));
}

bool validateRange(const RangePayload& range, std::optional<std::int64_t> valueLength) {
  if (range.location < 0 || range.length < 0) return false;
  if (!valueLength) return true;
  return activeRangeFits(range, *valueLength);
}

}  // namespace caretaker::mutation
