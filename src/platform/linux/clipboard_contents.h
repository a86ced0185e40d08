#pragma once

// What this process offers on the CLIPBOARD selection, and how the core's
// pasteboard type names map to X selection targets and back. Pure: no
// display involved.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caretaker::platform::linux_desktop {

// The pasteboard marker that hides an entry from clipboard histories.
inline constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";
// The target KDE's clipboard history reads to skip secrets.
inline constexpr std::string_view kPasswordManagerHintTarget = "x-kde-passwordManagerHint";

// The text and the other typed entries written since the last clear.
struct ClipboardContents {
  std::optional<std::string> utf8Text;        // under the plain-text type
  std::map<std::string, std::string> entries;  // other type name -> bytes

  // Stores bytes under a type name; the plain-text type takes UTF-8 text.
  void put(std::string_view type, std::string bytes);
  bool empty() const { return !utf8Text && entries.empty(); }
};

// The targets served for these contents, besides TARGETS and TIMESTAMP: the
// text under UTF8_STRING, "text/plain;charset=utf-8", STRING and TEXT; each
// entry under its own type name; the password-manager hint with a concealed
// entry.
std::vector<std::string> offeredTargets(const ClipboardContents& contents);

// What a request for a target gets: the bytes and the name of their type.
struct TargetReply {
  std::string type;
  std::string bytes;
};
// The reply to a target of offeredTargets; nothing for any other target.
std::optional<TargetReply> replyForTarget(const ClipboardContents& contents, std::string_view target);

// The core's type names for a selection owner's target list, in order,
// without duplicates: the plain-text type when UTF-8 text is offered, the
// selection machinery's own targets and the other text encodings left out,
// every other target under its own name.
std::vector<std::string> typeNamesForTargets(const std::vector<std::string>& targets);

// The targets to ask for a type's text, most preferred first.
std::vector<std::string> targetsForType(std::string_view type);

// How contents travel to the background owner over a socket: a header,
// then each entry as (kind, name length, name, byte length, bytes), then an
// end mark. Lengths are little-endian 64-bit.
std::string frameClipboardContents(const ClipboardContents& contents);

// Reads exactly n bytes into `to`; false when they cannot be had.
using ExactReader = std::function<bool(char* to, std::size_t n)>;
// Decodes what frameClipboardContents wrote, reading each value straight
// into its place (no second copy of the text); nothing on a malformed or
// short stream, or an entry longer than `maxEntryBytes`.
std::optional<ClipboardContents> readFramedClipboardContents(const ExactReader& read, std::size_t maxEntryBytes);

// UTF-8 as Latin-1 for the STRING target: characters beyond U+00FF (and
// invalid bytes) become '?'.
std::string latin1FromUtf8(std::string_view utf8);

// Latin-1 bytes as UTF-8.
std::string utf8FromLatin1(std::string_view latin1);

}  // namespace caretaker::platform::linux_desktop
