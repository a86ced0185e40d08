#pragma once

// Checks of a response line against the wire rules, independent of the
// writer that produced it. A broken rule aborts, so that libFuzzer keeps the
// input that broke it.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Each run of decimal digits as one '#': the byte positions in messages are
// the only words not fixed in advance.
inline std::string withNumbersMasked(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
    if (!digit(i)) {
      out += text[i];
    } else if (i == 0 || !digit(i - 1)) {
      out += '#';
    }
  }
  return out;
}

// The texts a payload carries: its bytes as they are and, where it parses,
// every string in it (keys too) as decoded, escapes resolved.
inline std::vector<std::string> payloadTexts(std::string_view payload) {
  std::vector<std::string> out{std::string(payload)};
  const auto document = nlohmann::json::parse(payload, nullptr, false);
  if (document.is_discarded()) return out;
  std::vector<const nlohmann::json*> pending{&document};
  while (!pending.empty()) {
    const nlohmann::json* v = pending.back();
    pending.pop_back();
    if (v->is_string()) out.push_back(v->get<std::string>());
    if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        out.push_back(it.key());
        pending.push_back(&it.value());
      }
    } else if (v->is_array()) {
      for (const auto& item : *v) pending.push_back(&item);
    }
  }
  return out;
}

// A message about an invalid payload repeats none of the payload's text: no
// run of kEchoRun bytes of the message is found in the payload's texts unless
// it is also part of one of the fixed messages (`vocabulary`, numbers written
// as any digits). Numbers are masked on every side, so a message built from
// the vocabulary never counts as an echo, whatever byte position it names.
// Returns the first repeated run, masked.
inline constexpr std::size_t kEchoRun = 8;
inline std::optional<std::string> payloadEcho(std::string_view message, std::string_view payload,
                                              const std::vector<std::string>& vocabulary) {
  const std::string masked = withNumbersMasked(message);
  if (masked.size() < kEchoRun) return std::nullopt;
  std::vector<std::string> sources;
  for (const std::string& text : payloadTexts(payload)) sources.push_back(withNumbersMasked(text));
  std::vector<std::string> fixed;
  for (const std::string& text : vocabulary) fixed.push_back(withNumbersMasked(text));
  const auto within = [](const std::vector<std::string>& texts, std::string_view run) {
    for (const std::string& t : texts) {
      if (t.find(run) != std::string::npos) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i + kEchoRun <= masked.size(); ++i) {
    const std::string_view run = std::string_view(masked).substr(i, kEchoRun);
    if (within(sources, run) && !within(fixed, run)) return std::string(run);
  }
  return std::nullopt;
}

inline void checkNoPayloadEcho(std::string_view message, std::string_view payload,
                               const std::vector<std::string>& vocabulary, std::string_view line) {
  if (payloadEcho(message, payload, vocabulary)) fail("no invalid_json message repeats the payload's text", line);
}

}  // namespace caretaker::fuzz
