/*
 * Translates AT-SPI roles into AX role names, with states settling the cases a role alone leaves
 * open. Each query first reduces the RoleAnswer to one number through roleNumber, so toolkits that
 * answer only a name and those that answer a number share the same tables. mapRole then looks up
 * the row for that number and adjusts it for multi-line text and password fields.
 */
#include "platform/linux/atspi_roles.h"

#include <algorithm>
#include <array>
#include <utility>

namespace caretaker::platform::linux_desktop {
namespace {

// AT-SPI role number and name -> role. The number decides; the name is
// matched only when a toolkit answers no number. Roles not listed are
// "AXUnknown".
struct RoleRow {
  // The key for both directions: roleNumber finds it by name, and mapRole finds the role by it.
  // Numbers must stay unique, because the search stops at the first match.
  std::uint32_t number;
  std::string_view name;
  std::string_view role;
};
// Scanned from the top for each lookup, so the order of rows matters only if a name or number were
// repeated.
constexpr RoleRow kRoles[] = {
    {61, "text", "AXTextField"},  // or AXTextArea when MULTI_LINE, see kLineDependentRoles
    {79, "entry", "AXTextField"},
    {kRolePasswordText, "password text", "AXTextField"},
    {52, "spin button", "AXIncrementor"},
    {60, "terminal", "AXTextArea"},
    {94, "document text", "AXTextArea"},
    {11, "combo box", "AXComboBox"},
    {76, "autocomplete", "AXComboBox"},
    {49, "scroll pane", "AXScrollArea"},
    {68, "viewport", "AXGroup"},
    {39, "panel", "AXGroup"},
    {20, "filler", "AXGroup"},
    {85, "section", "AXGroup"},
    {99, "grouping", "AXGroup"},
    {87, "form", "AXGroup"},
    {73, "paragraph", "AXGroup"},
    {105, "block quote", "AXGroup"},
    {109, "article", "AXGroup"},
    {110, "landmark", "AXGroup"},
    {46, "root pane", "AXGroup"},
    {30, "layered pane", "AXGroup"},
    {24, "glass pane", "AXGroup"},
    {36, "option pane", "AXGroup"},
    {28, "internal frame", "AXGroup"},
    {54, "status bar", "AXGroup"},
    {102, "info bar", "AXGroup"},
    {53, "split pane", "AXSplitGroup"},
    {95, "document web", "AXWebArea"},
    {82, "document frame", "AXWebArea"},
    {96, "document email", "AXWebArea"},
    {23, "frame", "AXWindow"},
    {69, "window", "AXWindow"},
    {16, "dialog", "AXWindow"},
    {2, "alert", "AXWindow"},
    {19, "file chooser", "AXWindow"},
    {9, "color chooser", "AXWindow"},
    {22, "font chooser", "AXWindow"},
    {75, "application", "AXApplication"},
    {43, "push button", "AXButton"},
    {129, "push button menu", "AXMenuButton"},
    {62, "toggle button", "AXCheckBox"},
    {7, "check box", "AXCheckBox"},
    {44, "radio button", "AXRadioButton"},
    {29, "label", "AXStaticText"},
    {116, "static", "AXStaticText"},
    {81, "caption", "AXStaticText"},
    {1, "accelerator label", "AXStaticText"},
    {83, "heading", "AXHeading"},
    {88, "link", "AXLink"},
    {27, "image", "AXImage"},
    {26, "icon", "AXImage"},
    {6, "canvas", "AXImage"},
    {18, "drawing area", "AXImage"},
    {31, "list", "AXList"},
    {98, "list box", "AXList"},
    {32, "list item", "AXCell"},
    {55, "table", "AXTable"},
    {66, "tree table", "AXOutline"},
    {65, "tree", "AXOutline"},
    {91, "tree item", "AXRow"},
    {90, "table row", "AXRow"},
    {56, "table cell", "AXCell"},
    {10, "column header", "AXCell"},
    {47, "row header", "AXCell"},
    {57, "table column header", "AXCell"},
    {58, "table row header", "AXCell"},
    {33, "menu", "AXMenu"},
    {41, "popup menu", "AXMenu"},
    {34, "menu bar", "AXMenuBar"},
    {35, "menu item", "AXMenuItem"},
    {8, "check menu item", "AXMenuItem"},
    {45, "radio menu item", "AXMenuItem"},
    {59, "tearoff menu item", "AXMenuItem"},
    {63, "tool bar", "AXToolbar"},
    {38, "page tab list", "AXTabGroup"},
    {37, "page tab", "AXRadioButton"},
    {48, "scroll bar", "AXScrollBar"},
    {51, "slider", "AXSlider"},
    {42, "progress bar", "AXProgressIndicator"},
    {103, "level bar", "AXLevelIndicator"},
    {50, "separator", "AXSplitter"},
    {64, "tool tip", "AXHelpTag"},
    {14, "desktop frame", "AXUnknown"},
};

// Role names some toolkits answer instead of the protocol's name, each as
// the number it stands for: matched only when there is no number.
constexpr std::pair<std::string_view, std::uint32_t> kRoleNameAliases[] = {
    {"text box", 61},  // GTK 4
};

// Text roles whose single/multi-line states choose between field and area.
constexpr std::uint32_t kLineDependentRoles[] = {61, 79};

// The same numbers as the kRoles rows that map to "AXWindow". A window role added there has to be
// added here too, or isWindowRole will not recognise it.
constexpr std::uint32_t kWindowRoles[] = {23, 69, 16, 2, 19, 9, 22};

// The role number a role answer stands for: its number, else the number of
// its name; none for a name nobody maps.
std::optional<std::uint32_t> roleNumber(const RoleAnswer& role) {
  // A number wins even when no row has it, and the name is then ignored: an unlisted number
  // together with the name "entry" maps to "AXUnknown", not to "AXTextField".
  if (role.number) return role.number;
  for (const RoleRow& row : kRoles) {
    if (row.name == role.name) return row.number;
  }
  for (const auto& [name, number] : kRoleNameAliases) {
    if (name == role.name) return number;
  }
  return std::nullopt;
}

// Taking the array by reference keeps its length N, so one function serves lists of different
// sizes. A role without a number is in no list.
template <std::size_t N>
bool listed(const std::uint32_t (&list)[N], const RoleAnswer& role) {
  const auto number = roleNumber(role);
  return number && std::find(std::begin(list), std::end(list), *number) != std::end(list);
}

}  // namespace

bool roleDependsOnLines(const RoleAnswer& role) { return listed(kLineDependentRoles, role); }

// An empty optional equals no number, so a name that nobody maps is not secure.
bool isSecureRole(const RoleAnswer& role) { return roleNumber(role) == kRolePasswordText; }

bool isWindowRole(const RoleAnswer& role) { return listed(kWindowRoles, role); }

// Joins the 32-bit words of a state answer into one 64-bit set, low word first: bit 1 of the
// second word becomes bit 33. Missing words add nothing, and words after the second are ignored.
StateSet StateSet::fromWords(const std::vector<std::uint32_t>& words) {
  StateSet s;
  if (!words.empty()) s.bits |= words[0];
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
  if (words.size() > 1) s.bits |= static_cast<std::uint64_t>(words[1]) << 32;
  return s;
}

// Starts from "AXUnknown", which is also the answer for a name without a number and for a number
// without a row. The states are consulted only for the line-dependent roles.
MappedRole mapRole(const RoleAnswer& role, const StateSet& states) {
  MappedRole mapped{"AXUnknown", std::nullopt};
  const auto number = roleNumber(role);
  if (!number) return mapped;
  for (const RoleRow& row : kRoles) {
    if (row.number == *number) {
      mapped.role = std::string(row.role);
      break;
    }
  }
  // Needs multiLine without singleLine. Role 61 with multiLine alone becomes "AXTextArea"; with
  // both states or neither it keeps "AXTextField" from the table.
  if (roleDependsOnLines(role) && states.has(AtspiState::multiLine) && !states.has(AtspiState::singleLine)) {
    mapped.role = "AXTextArea";
  }
  // Tested on the resolved number, so a toolkit that answers only the name "password text" gets
  // the subrole too. The role itself stays "AXTextField".
  if (*number == kRolePasswordText) mapped.subrole = "AXSecureTextField";
  return mapped;
}

}  // namespace caretaker::platform::linux_desktop
