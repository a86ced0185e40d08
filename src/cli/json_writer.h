#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace caretaker::cli {

// Raised when a string cannot be written as UTF-8 (an unpaired surrogate
// read from another application, or bytes that are not UTF-8).
class EncodingError : public std::runtime_error {
 public:
  EncodingError() : std::runtime_error("string is not representable as UTF-8") {}
};

// Writes one JSON string literal by the wire rules: UTF-8, "\/" for every
// slash, short escapes for \b \f \n \r \t, \u00XX for the other controls,
// every other character as itself.
void appendJsonString(std::string& out, std::u16string_view text);
void appendJsonStringUtf8(std::string& out, std::string_view utf8);

// One JSON object under construction. Keys are written in ascending order,
// compared without letter case, ties broken by exact code; the output is
// compact. Values are rendered when added, so an encoding failure surfaces
// at once as EncodingError.
class JsonObject {
 public:
  JsonObject& add(std::string_view key, bool value);
  JsonObject& add(std::string_view key, std::int64_t value);
  JsonObject& add(std::string_view key, std::int32_t value) { return add(key, static_cast<std::int64_t>(value)); }
  JsonObject& add(std::string_view key, std::uint32_t value) { return add(key, static_cast<std::int64_t>(value)); }
  JsonObject& add(std::string_view key, std::u16string_view value);
  JsonObject& addUtf8(std::string_view key, std::string_view value);
  JsonObject& add(std::string_view key, const JsonObject& value);
  JsonObject& add(std::string_view key, const std::vector<std::u16string>& values);
  JsonObject& addUtf8(std::string_view key, const std::vector<std::string>& values);

  // The object's text.
  std::string str() const;

 private:
  JsonObject& addRaw(std::string_view key, std::string rendered);
  std::vector<std::pair<std::string, std::string>> members_;
};

// Whether key `a` sorts before key `b`: case-insensitive, then by exact code.
bool jsonKeyLess(std::string_view a, std::string_view b);

}  // namespace caretaker::cli
