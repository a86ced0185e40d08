/*
 * Keeps clipboard contents as plain data, with no display involved, and translates them in two
 * directions. One half turns contents into a byte stream and back, so that they can pass to
 * another process; the reader accepts only what the writer can produce. The other half maps
 * between pasteboard type names and selection targets. offeredTargets and replyForTarget test the
 * same conditions on the contents, so a target added to one has to be added to the other.
 */
#include "platform/linux/clipboard_contents.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/pasteboard.h"
#include "text/utf.h"

namespace caretaker::platform::linux_desktop {
namespace {

constexpr std::string_view kUtf8Target = "UTF8_STRING";
constexpr std::string_view kMimeUtf8Target = "text/plain;charset=utf-8";
constexpr std::string_view kLatin1Target = "STRING";
constexpr std::string_view kTextTarget = "TEXT";

// Targets of the selection machinery and text encodings other than the
// ones that map to the plain-text type; none is a pasteboard type.
constexpr std::array<std::string_view, 10> kNotTypes{
    "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INCR", "STRING", "TEXT", "COMPOUND_TEXT",
    "text/plain"};

// Targets that carry the text as UTF-8; either names the plain-text type.
constexpr std::array<std::string_view, 3> kUtf8TextTargets{kUtf8Target, kMimeUtf8Target, "text/plain;charset=UTF-8"};

bool contains(const auto& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// A second write under the same type replaces the first. Plain text never lands in the entries map
// here, a rule the stream reader enforces as well.
void ClipboardContents::put(std::string_view type, std::string bytes) {
  if (type == kPasteboardTypeString) {
    utf8Text = std::move(bytes);
  } else {
    entries[std::string(type)] = std::move(bytes);
  }
}

namespace {

constexpr std::string_view kWireHeader = "caretaker-clipboard-1\n";
constexpr char kTextKind = 'T';
constexpr char kEntryKind = 'E';
constexpr char kEndKind = 'Z';
constexpr std::uint64_t kMaxNameBytes = 4096;

// Shifts out the low byte first, so the layout does not depend on the machine's byte order: 300
// (0x12C) becomes 2C 01 and six zero bytes.
void appendLength(std::string& out, std::uint64_t n) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

bool readLength(const ExactReader& read, std::uint64_t& n) {
  unsigned char bytes[8];
  if (!read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
  n = 0;
  for (int i = 7; i >= 0; --i) n = (n << 8) | bytes[i];
  return true;
}

// The length is checked against the limit before the resize, so a corrupt length cannot trigger a
// huge allocation. A zero length succeeds without a read.
bool readString(const ExactReader& read, std::uint64_t limit, std::string& out) {
  std::uint64_t n = 0;
  if (!readLength(read, n) || n > limit) return false;
  out.resize(static_cast<std::size_t>(n));
  return n == 0 || read(out.data(), out.size());
}

}  // namespace

std::string frameClipboardContents(const ClipboardContents& contents) {
  std::string out(kWireHeader);
  if (contents.utf8Text) {
    out.push_back(kTextKind);
    // Text has no name, but the zero length gives both kinds of record one shape. The text "hi"
    // takes 1 + 8 + 8 + 2 = 19 bytes.
    appendLength(out, 0);
    appendLength(out, contents.utf8Text->size());
    out += *contents.utf8Text;
  }
  for (const auto& [name, bytes] : contents.entries) {
    out.push_back(kEntryKind);
    appendLength(out, name.size());
    out += name;
    appendLength(out, bytes.size());
    out += bytes;
  }
  out.push_back(kEndKind);
  return out;
}

// The end mark is the one way to succeed: a stream that stops earlier yields nothing, not partial
// contents. The limit applies to each value separately, not to their sum.
std::optional<ClipboardContents> readFramedClipboardContents(const ExactReader& read, std::size_t maxEntryBytes) {
  std::string header(kWireHeader.size(), '\0');
  if (!read(header.data(), header.size()) || header != kWireHeader) return std::nullopt;
  ClipboardContents contents;
  while (true) {
    char kind = 0;
    if (!read(&kind, 1)) return std::nullopt;
    if (kind == kEndKind) return contents;
    if (kind != kTextKind && kind != kEntryKind) return std::nullopt;
    std::string name;
    if (!readString(read, kMaxNameBytes, name)) return std::nullopt;
    std::string bytes;
    if (!readString(read, maxEntryBytes, bytes)) return std::nullopt;
    if (kind == kTextKind) {
      if (!name.empty() || contents.utf8Text) return std::nullopt;
      contents.utf8Text = std::move(bytes);
    } else {
      // Plain text under an entry record would bypass utf8Text, so it is refused.
      if (name.empty() || name == kPasteboardTypeString) return std::nullopt;
      contents.entries[std::move(name)] = std::move(bytes);
    }
  }
}

std::vector<std::string> offeredTargets(const ClipboardContents& contents) {
  std::vector<std::string> targets;
  if (contents.utf8Text) {
    for (const std::string_view target : {kUtf8Target, kMimeUtf8Target, kLatin1Target, kTextTarget}) {
      targets.emplace_back(target);
    }
  }
  for (const auto& [type, bytes] : contents.entries) targets.push_back(type);
  // The hint is derived from the concealed entry and not stored.
  if (contents.entries.contains(std::string(kConcealedType))) targets.emplace_back(kPasswordManagerHintTarget);
  return targets;
}

std::optional<TargetReply> replyForTarget(const ClipboardContents& contents, std::string_view target) {
  if (contents.utf8Text) {
    // A TEXT request leaves the encoding to the owner, so the reply names UTF8_STRING as its
    // actual type.
    if (target == kUtf8Target || target == kTextTarget) return TargetReply{std::string(kUtf8Target), *contents.utf8Text};
    if (target == kMimeUtf8Target) return TargetReply{std::string(kMimeUtf8Target), *contents.utf8Text};
    if (target == kLatin1Target) return TargetReply{std::string(kLatin1Target), latin1FromUtf8(*contents.utf8Text)};
  }
  if (target == kPasswordManagerHintTarget && contents.entries.contains(std::string(kConcealedType))) {
    return TargetReply{std::string(kPasswordManagerHintTarget), "secret"};
  }
  if (const auto entry = contents.entries.find(std::string(target)); entry != contents.entries.end()) {
    return TargetReply{entry->first, entry->second};
  }
  return std::nullopt;
}

// For example, TARGETS, UTF8_STRING, STRING, image/png gives the plain-text type and image/png.
// STRING alone gives an empty list.
std::vector<std::string> typeNamesForTargets(const std::vector<std::string>& targets) {
  std::vector<std::string> names;
  auto add = [&](std::string_view name) {
    if (!contains(names, name)) names.emplace_back(name);
  };
  for (const std::string& target : targets) {
    if (contains(kUtf8TextTargets, target)) {
      add(kPasteboardTypeString);
    } else if (!contains(kNotTypes, target) && !target.empty()) {
      add(target);
    }
  }
  return names;
}

std::vector<std::string> targetsForType(std::string_view type) {
  if (type == kPasteboardTypeString) {
    // STRING comes last because it can carry only Latin-1 characters.
    return {std::string(kUtf8Target), std::string(kMimeUtf8Target), std::string(kLatin1Target)};
  }
  return {std::string(type)};
}

// Works on UTF-16 units, so each character up to U+00FF becomes the byte of the same value: "é€"
// gives E9 and '?'.
std::string latin1FromUtf8(std::string_view utf8) {
  const std::u16string units = text::utf8ToUtf16Lossy(utf8);
  std::string latin1;
  latin1.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A surrogate pair is one character beyond Latin-1: one '?'.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;
      latin1.push_back('?');
    } else {
      latin1.push_back(unit <= 0xFF && unit != 0xFFFD ? static_cast<char>(unit) : '?');
    }
  }
  return latin1;
}

std::string utf8FromLatin1(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (const char byte : latin1) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {
      // Two bytes are enough for any value up to 0xFF: E9 splits into C3 (0xC0 | 3) and A9 (0x80 |
      // 0x29).
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return utf8;
}

}  // namespace caretaker::platform::linux_desktop
