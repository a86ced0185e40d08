#include "cli/json_writer.h"

#include <algorithm>

#include "text/utf.h"

namespace caretaker::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscapedUtf8(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool jsonKeyLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = asciiLower(a[i]);
    const char y = asciiLower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void appendJsonString(std::string& out, std::u16string_view text) {
  const auto utf8 = text::utf16ToUtf8(text);
  if (!utf8) throw EncodingError();
  appendEscapedUtf8(out, *utf8);
}

void appendJsonStringUtf8(std::string& out, std::string_view utf8) {
  if (!text::isValidUtf8(utf8)) throw EncodingError();
  appendEscapedUtf8(out, utf8);
}

JsonObject& JsonObject::addRaw(std::string_view key, std::string rendered) {
  members_.emplace_back(std::string(key), std::move(rendered));
  return *this;
}

JsonObject& JsonObject::add(std::string_view key, bool value) { return addRaw(key, value ? "true" : "false"); }

JsonObject& JsonObject::add(std::string_view key, std::int64_t value) { return addRaw(key, std::to_string(value)); }

JsonObject& JsonObject::add(std::string_view key, std::u16string_view value) {
  std::string s;
  appendJsonString(s, value);
  return addRaw(key, std::move(s));
}

JsonObject& JsonObject::addUtf8(std::string_view key, std::string_view value) {
  std::string s;
  appendJsonStringUtf8(s, value);
  return addRaw(key, std::move(s));
}

JsonObject& JsonObject::add(std::string_view key, const JsonObject& value) { return addRaw(key, value.str()); }

JsonObject& JsonObject::add(std::string_view key, const std::vector<std::u16string>& values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) s.push_back(',');
    appendJsonString(s, values[i]);
  }
  s.push_back(']');
  return addRaw(key, std::move(s));
}

JsonObject& JsonObject::addUtf8(std::string_view key, const std::vector<std::string>& values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) s.push_back(',');
    appendJsonStringUtf8(s, values[i]);
  }
  s.push_back(']');
  return addRaw(key, std::move(s));
}

std::string JsonObject::str() const {
  std::vector<const std::pair<std::string, std::string>*> order;
  order.reserve(members_.size());
  for (const auto& m : members_) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return jsonKeyLess(a->first, b->first); });
  std::size_t size = 2;
  for (const auto* m : order) size += m->first.size() + m->second.size() + 4;
  std::string out;
  out.reserve(size);
  out.push_back('{');
  bool first = true;
  for (const auto* m : order) {
    if (!first) out.push_back(',');
    first = false;
    appendEscapedUtf8(out, m->first);
    out.push_back(':');
    out += m->second;
  }
  out.push_back('}');
  return out;
}

}  // namespace caretaker::cli
