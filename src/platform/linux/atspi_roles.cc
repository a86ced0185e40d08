#include "platform/linux/atspi_roles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace caretaker::platform::linux_desktop {
namespace {

// AT-SPI role name -> role. Names are the non-localized role names; roles not
// listed are "AXUnknown".
constexpr std::pair<std::string_view, std::string_view> kRoles[] = {
    {"text", "AXTextField"},  // or AXTextArea when MULTI_LINE, see textRole
    {"entry", "AXTextField"},
    {"password text", "AXTextField"},
    {"spin button", "AXIncrementor"},
    {"terminal", "AXTextArea"},
    {"document text", "AXTextArea"},
    {"combo box", "AXComboBox"},
    {"autocomplete", "AXComboBox"},
    {"scroll pane", "AXScrollArea"},
    {"viewport", "AXGroup"},
    {"panel", "AXGroup"},
    {"filler", "AXGroup"},
    {"section", "AXGroup"},
    {"grouping", "AXGroup"},
    {"form", "AXGroup"},
    {"paragraph", "AXGroup"},
    {"block quote", "AXGroup"},
    {"article", "AXGroup"},
    {"landmark", "AXGroup"},
    {"root pane", "AXGroup"},
    {"layered pane", "AXGroup"},
    {"glass pane", "AXGroup"},
    {"option pane", "AXGroup"},
    {"internal frame", "AXGroup"},
    {"split pane", "AXSplitGroup"},
    {"document web", "AXWebArea"},
    {"document frame", "AXWebArea"},
    {"document email", "AXWebArea"},
    {"frame", "AXWindow"},
    {"window", "AXWindow"},
    {"dialog", "AXWindow"},
    {"alert", "AXWindow"},
    {"file chooser", "AXWindow"},
    {"color chooser", "AXWindow"},
    {"font chooser", "AXWindow"},
    {"application", "AXApplication"},
    {"push button", "AXButton"},
    {"push button menu", "AXMenuButton"},
    {"toggle button", "AXCheckBox"},
    {"check box", "AXCheckBox"},
    {"radio button", "AXRadioButton"},
    {"label", "AXStaticText"},
    {"static", "AXStaticText"},
    {"caption", "AXStaticText"},
    {"accelerator label", "AXStaticText"},
    {"heading", "AXHeading"},
    {"link", "AXLink"},
    {"image", "AXImage"},
    {"icon", "AXImage"},
    {"list", "AXList"},
    {"list box", "AXList"},
    {"list item", "AXCell"},
    {"table", "AXTable"},
    {"tree table", "AXOutline"},
    {"tree", "AXOutline"},
    {"tree item", "AXRow"},
    {"table row", "AXRow"},
    {"table cell", "AXCell"},
    {"column header", "AXCell"},
    {"row header", "AXCell"},
    {"table column header", "AXCell"},
    {"table row header", "AXCell"},
    {"menu", "AXMenu"},
    {"popup menu", "AXMenu"},
    {"menu bar", "AXMenuBar"},
    {"menu item", "AXMenuItem"},
    {"check menu item", "AXMenuItem"},
    {"radio menu item", "AXMenuItem"},
    {"tearoff menu item", "AXMenuItem"},
    {"tool bar", "AXToolbar"},
    {"status bar", "AXGroup"},
    {"info bar", "AXGroup"},
    {"page tab list", "AXTabGroup"},
    {"page tab", "AXRadioButton"},
    {"scroll bar", "AXScrollBar"},
    {"slider", "AXSlider"},
    {"progress bar", "AXProgressIndicator"},
    {"level bar", "AXLevelIndicator"},
    {"separator", "AXSplitter"},
    {"tool tip", "AXHelpTag"},
    {"canvas", "AXImage"},
    {"drawing area", "AXImage"},
    {"desktop frame", "AXUnknown"},
};

// Text roles whose single/multi-line states choose between field and area.
constexpr std::string_view kLineDependentRoles[] = {"text", "entry"};

}  // namespace

bool roleDependsOnLines(std::string_view roleName) {
  return std::find(std::begin(kLineDependentRoles), std::end(kLineDependentRoles), roleName) !=
         std::end(kLineDependentRoles);
}

namespace {

// Toolkit name (lower case, prefix) -> units. GTK counts offsets in
// characters but takes InsertText's length in UTF-8 bytes (a character count
// silently cuts non-ASCII text short). Qt counts QString (UTF-16) units.
struct ToolkitRow {
  std::string_view prefix;
  ToolkitUnits units;
};
constexpr ToolkitRow kToolkits[] = {
    {"gtk", {TextUnit::codePoints, TextUnit::utf8Bytes}},
    {"gail", {TextUnit::codePoints, TextUnit::utf8Bytes}},
    {"qt", {TextUnit::utf16Units, TextUnit::utf16Units}},
};

}  // namespace

StateSet StateSet::fromWords(const std::vector<std::uint32_t>& words) {
  StateSet s;
  if (!words.empty()) s.bits |= words[0];
  if (words.size() > 1) s.bits |= static_cast<std::uint64_t>(words[1]) << 32;
  return s;
}

MappedRole mapRole(std::string_view roleName, const StateSet& states) {
  MappedRole mapped{"AXUnknown", std::nullopt};
  for (const auto& [name, role] : kRoles) {
    if (name == roleName) {
      mapped.role = std::string(role);
      break;
    }
  }
  if (roleDependsOnLines(roleName) && states.has(AtspiState::multiLine) && !states.has(AtspiState::singleLine)) {
    mapped.role = "AXTextArea";
  }
  if (roleName == "password text") mapped.subrole = "AXSecureTextField";
  return mapped;
}

bool isWindowRole(std::string_view roleName) { return mapRole(roleName, {}).role == "AXWindow"; }

ToolkitUnits unitsForToolkit(std::string_view toolkitName) {
  std::string lower;
  for (const char c : toolkitName) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const auto& row : kToolkits) {
    if (lower.starts_with(row.prefix)) return row.units;
  }
  return {};
}

}  // namespace caretaker::platform::linux_desktop
