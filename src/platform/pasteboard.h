#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caretaker::platform {

// The platform's plain-text pasteboard type.
inline constexpr std::string_view kPasteboardTypeString = "public.utf8-plain-text";

// The general pasteboard.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Clears the pasteboard for new contents that stay on this host; returns
  // the new change count.
  virtual std::int64_t prepareForNewContentsCurrentHostOnly() = 0;
  // Writes a string under a type; returns whether the write was accepted.
  virtual bool setString(std::u16string_view text, std::string_view type) = 0;
  // Writes bytes under a type; returns whether the write was accepted.
  virtual bool setData(std::string_view bytes, std::string_view type) = 0;
  // The type names present now, or nothing.
  virtual std::optional<std::vector<std::string>> types() = 0;
  // The string stored under a type, or nothing.
  virtual std::optional<std::u16string> stringForType(std::string_view type) = 0;
};

}  // namespace caretaker::platform
