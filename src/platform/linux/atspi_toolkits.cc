#include "platform/linux/atspi_toolkits.h"

#include <cctype>
#include <optional>
#include <string>

namespace caretaker::platform::linux_desktop {
namespace {

// Toolkit name (compared without case), major version (0 for any) and the
// last minor version the row holds for (-1 for any) -> rules. Every row was
// measured on the toolkit named in its comment; see docs/linux.md for how.
struct ToolkitRow {
  std::string_view name;
  int major;
  int lastMinor;
  ToolkitTextRules rules;
};

// GTK 3.24 (and its accessibility module, GAIL): offsets in characters;
// InsertText's length in UTF-8 bytes (a character count silently cuts
// non-ASCII text short). Properties.GetAll answered; Collection on the root.
constexpr ToolkitTextRules kGtk3{.measured = true,
                                 .insertLength = TextUnit::utf8Bytes,
                                 .answersGetAll = true,
                                 .rootCollection = Presence::present};
// GTK 4.8: offsets in characters; InsertText inserts the whole string
// whatever the length says (GTK's own unit, bytes, is sent). GetText(0, -1)
// answers "" for entries and labels, while a larger end than the text's is
// cut to it. Properties.GetAll answered; no Collection. Up to 4.8 (4.8.3
// measured) no identifier: AccessibleId always "", and the object attributes
// only the toolkit's name (a widget's name is not exposed).
constexpr ToolkitTextRules kGtk4{.measured = true,
                                 .insertLength = TextUnit::utf8Bytes,
                                 .answersGetAll = true,
                                 .rootCollection = Presence::absent,
                                 .wholeTextByLargestEnd = true};
constexpr ToolkitTextRules kGtk4WithoutId{.measured = true,
                                          .insertLength = TextUnit::utf8Bytes,
                                          .answersGetAll = true,
                                          .rootCollection = Presence::absent,
                                          .wholeTextByLargestEnd = true,
                                          .noIdentifier = true};
// Qt 5.15 and 6.4: QString positions, UTF-16 units, for offsets and lengths
// alike. No answer to Properties.GetAll; no Collection. Measured on 5.15.8
// and 6.4.2 (later versions may differ): HelpText and AccessibleId answer
// "unknown interface" on every accessible, and the object attributes are
// always empty.
constexpr ToolkitTextRules kQt{.measured = true,
                               .offsets = TextUnit::utf16Units,
                               .insertLength = TextUnit::utf16Units,
                               .rootCollection = Presence::absent};
constexpr ToolkitTextRules kQtWithoutHelpOrId{.measured = true,
                                              .offsets = TextUnit::utf16Units,
                                              .insertLength = TextUnit::utf16Units,
                                              .rootCollection = Presence::absent,
                                              .noHelpText = true,
                                              .noIdentifier = true};
// Gecko (Firefox ESR 153): UTF-16 offsets, and U+FEFF after each character
// outside the BMP so that the exposed characters count them. Selections
// written from outside land a moment later. InsertText, DeleteText and
// SetTextContents answer true and change nothing, in web pages and in the
// browser's own fields alike. A freshly started Firefox answers its first
// GetAttributes with nothing, about 10 ms before it has them.
// Properties.GetAll answered; Collection on the root.
constexpr ToolkitTextRules kGecko{.measured = true,
                                  .offsets = TextUnit::utf16Units,
                                  .insertLength = TextUnit::utf16Units,
                                  .astralFillers = true,
                                  .selectionAppliesLater = true,
                                  .editsIgnored = true,
                                  .firstAnswersEmpty = true,
                                  .answersGetAll = true,
                                  .rootCollection = Presence::present};
// Chromium 156: offsets in characters, but GetSelection is off once an
// emoji is in the text. Selections written from outside land a moment
// later. Its web fields have no EditableText interface. A GetAll makes it
// switch on its pages' accessibility, as if asked to: never sent.
// Collection on the root.
constexpr ToolkitTextRules kChromium{.measured = true,
                                     .selectionWrongWithAstral = true,
                                     .selectionAppliesLater = true,
                                     .rootCollection = Presence::present};

constexpr ToolkitRow kToolkits[] = {
    {"gtk", 3, -1, kGtk3},
    {"gail", 0, -1, kGtk3},
    {"gtk", 4, 8, kGtk4WithoutId},
    {"gtk", 4, -1, kGtk4},
    {"qt", 5, -1, kQtWithoutHelpOrId},
    {"qt", 6, 4, kQtWithoutHelpOrId},
    {"qt", 0, -1, kQt},
    {"gecko", 0, -1, kGecko},
    {"chromium", 0, -1, kChromium},
};

std::string lowercase(std::string_view text) {
  std::string lower;
  for (const char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower;
}

// The leading number of `text` from `at` on, and where it ends.
std::optional<int> number(std::string_view text, std::size_t& at) {
  int value = 0;
  const std::size_t from = at;
  for (; at < text.size() && at - from < 6 && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
  }
  if (at == from) return std::nullopt;
  return value;
}

struct Version {
  std::optional<int> major;
  std::optional<int> minor;
};

Version versionOf(std::string_view text) {
  Version v;
  std::size_t at = 0;
  v.major = number(text, at);
  if (v.major && at < text.size() && text[at] == '.') {
    ++at;
    v.minor = number(text, at);
  }
  return v;
}

bool holdsFor(const ToolkitRow& row, const Version& v) {
  if (row.major == 0) return true;
  if (!v.major || *v.major != row.major) return false;
  return row.lastMinor < 0 || (v.minor && *v.minor <= row.lastMinor);
}

}  // namespace

ToolkitTextRules textRulesFor(std::string_view toolkitName, std::string_view version) {
  const std::string name = lowercase(toolkitName);
  const Version v = versionOf(version);
  for (const ToolkitRow& row : kToolkits) {
    if (row.name == name && holdsFor(row, v)) return row.rules;
  }
  return {};
}

bool textRulesDependOnVersion(std::string_view toolkitName) {
  const std::string name = lowercase(toolkitName);
  for (const ToolkitRow& row : kToolkits) {
    if (row.name == name && (row.major != 0 || row.lastMinor >= 0)) return true;
  }
  return false;
}

}  // namespace caretaker::platform::linux_desktop
