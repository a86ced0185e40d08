#pragma once

// Checks of a response line against the wire rules, independent of the
// writer that produced it. A broken rule aborts, so that libFuzzer keeps the
// input that broke it.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace caretaker::fuzz {

[[noreturn]] inline void fail(const char* rule, std::string_view line) {
  std::fprintf(stderr, "wire rule broken: %s\nline: %.*s\n", rule, static_cast<int>(line.size()), line.data());
  std::abort();
}

inline void require(bool holds, const char* rule, std::string_view line) {
  if (!holds) fail(rule, line);
}

// Keys ascend case-insensitively, ties broken by exact code.
inline bool keyBefore(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int la = std::tolower(static_cast<unsigned char>(a[i]));
    const int lb = std::tolower(static_cast<unsigned char>(b[i]));
    if (la != lb) return la < lb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

inline void checkValue(const nlohmann::ordered_json& v, std::string_view line) {
  require(!v.is_null(), "no null anywhere", line);
  if (v.is_object()) {
    const std::string* previous = nullptr;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (previous) require(keyBefore(*previous, it.key()), "keys ascend, case-insensitively, ties by code", line);
      previous = &it.key();
      checkValue(it.value(), line);
    }
  } else if (v.is_array()) {
    for (const auto& item : v) checkValue(item, line);
  }
}

// Every slash inside a string is written "\/", and the text is compact: no
// blank outside strings.
inline void checkLexical(std::string_view text, std::string_view line) {
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString && c == '\\') {
      ++i;
    } else if (c == '"') {
      inString = !inString;
    } else if (c == '/') {
      fail("every slash escaped", line);
    } else if (!inString && (c == ' ' || c == '\t' || c == '\r')) {
      fail("compact output", line);
    }
  }
}

// `output` is one line: one compact JSON object, then a line feed. Returns
// the parsed object.
inline nlohmann::ordered_json checkResponseLine(std::string_view output) {
  require(!output.empty() && output.back() == '\n', "the output ends with a line feed", output);
  const std::string_view text = output.substr(0, output.size() - 1);
  require(text.find('\n') == std::string_view::npos, "exactly one line", output);
  nlohmann::ordered_json parsed;
  try {
    parsed = nlohmann::ordered_json::parse(text);
  } catch (const std::exception&) {
    fail("valid JSON (UTF-8, escaped controls)", output);
  }
  require(parsed.is_object(), "the line is an object", output);
  require(parsed.contains("success") && parsed["success"].is_boolean(), "success is a boolean", output);
  require(parsed.contains("accessibilityPermission") && parsed["accessibilityPermission"].is_string(),
          "accessibilityPermission is present", output);
  checkValue(parsed, output);
  checkLexical(text, output);
  return parsed;
}

}  // namespace caretaker::fuzz
