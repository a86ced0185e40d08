#include "platform/linux/atspi_toolkits.h"

#include <cctype>
#include <optional>
#include <string>

namespace caretaker::platform::linux_desktop {
namespace {

// Toolkit name (compared without case) and major version (0 for any) ->
// rules. Every row was measured on the toolkit named in its comment; see
// docs/linux.md for how.
struct ToolkitRow {
  std::string_view name;
  int major;
  ToolkitTextRules rules;
};
constexpr ToolkitRow kToolkits[] = {
    // (The last column: Properties.GetAll answered, measured on each.)
    // GTK 3.24: offsets in characters; InsertText's length in UTF-8 bytes (a
    // character count silently cuts non-ASCII text short).
    {"gtk", 3, {true, TextUnit::codePoints, TextUnit::utf8Bytes, false, false, false, false, false, true}},
    {"gail", 0, {true, TextUnit::codePoints, TextUnit::utf8Bytes, false, false, false, false, false, true}},
    // GTK 4.8: offsets in characters; InsertText inserts the whole string
    // whatever the length says (GTK's own unit, bytes, is sent). GetText(0,
    // -1) answers "" for entries: the text is read over CharacterCount.
    {"gtk", 4, {true, TextUnit::codePoints, TextUnit::utf8Bytes, false, false, false, false, false, true}},
    // Qt 5.15 and 6.4: QString positions, UTF-16 units, for offsets and
    // lengths alike. No answer to Properties.GetAll.
    {"qt", 0, {true, TextUnit::utf16Units, TextUnit::utf16Units, false, false, false, false, false}},
    // Gecko (Firefox ESR 153): UTF-16 offsets, and U+FEFF after each
    // character outside the BMP so that the exposed characters count them.
    // Selections written from outside land a moment later. InsertText,
    // DeleteText and SetTextContents answer true and change nothing, in web
    // pages and in the browser's own fields alike. A freshly started Firefox
    // answers its first GetAttributes with nothing, about 10 ms before it
    // has them.
    {"gecko", 0, {true, TextUnit::utf16Units, TextUnit::utf16Units, true, false, true, true, true, true}},
    // Chromium 156: offsets in characters, but GetSelection is off once an
    // emoji is in the text. Selections written from outside land a moment
    // later. Its web fields have no EditableText interface. A GetAll makes
    // it switch on its pages' accessibility, as if asked to: never sent.
    {"chromium", 0, {true, TextUnit::codePoints, TextUnit::codePoints, false, true, true, false, false, false}},
};

std::string lowercase(std::string_view text) {
  std::string lower;
  for (const char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower;
}

std::optional<int> majorVersion(std::string_view version) {
  int major = 0;
  std::size_t i = 0;
  for (; i < version.size() && i < 6 && std::isdigit(static_cast<unsigned char>(version[i])); ++i) {
    major = major * 10 + (version[i] - '0');
  }
  if (i == 0) return std::nullopt;
  return major;
}

}  // namespace

ToolkitTextRules textRulesFor(std::string_view toolkitName, std::string_view version) {
  const std::string name = lowercase(toolkitName);
  const std::optional<int> major = majorVersion(version);
  for (const ToolkitRow& row : kToolkits) {
    if (row.name != name) continue;
    if (row.major == 0 || (major && *major == row.major)) return row.rules;
  }
  return {};
}

}  // namespace caretaker::platform::linux_desktop
