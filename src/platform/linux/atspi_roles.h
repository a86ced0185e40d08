#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caretaker::platform::linux_desktop {

// AT-SPI state numbers (bit positions in the two 32-bit words of GetState).
enum class AtspiState : int {
  active = 1,
  defunct = 6,
  editable = 7,
  focused = 12,
  multiLine = 17,
  singleLine = 26,
};

// The state set of one accessible, as GetState returns it.
struct StateSet {
  std::uint64_t bits = 0;
  bool has(AtspiState s) const { return (bits >> static_cast<int>(s)) & 1U; }
  // From the 32-bit words of a GetState reply (low word first).
  static StateSet fromWords(const std::vector<std::uint32_t>& words);
};

// The role and subrole the helper sees for an accessible.
struct MappedRole {
  std::string role;                    // "AXTextField", "AXUnknown" when unmapped
  std::optional<std::string> subrole;  // "AXSecureTextField" for password text
};

// Maps an AT-SPI role name (GetRoleName, not localized) and the states to the
// helper's role. Text roles take TextField or TextArea from the line states.
MappedRole mapRole(std::string_view roleName, const StateSet& states);

// Whether the role needs the states to be mapped (text and entry).
bool roleDependsOnLines(std::string_view roleName);

// Whether the role name alone makes the accessible a window ("AXWindow"):
// AXWindow is the nearest such ancestor.
bool isWindowRole(std::string_view roleName);

// Units a toolkit uses on the text interfaces.
enum class TextUnit { codePoints, utf16Units, utf8Bytes };
struct ToolkitUnits {
  TextUnit offsets = TextUnit::codePoints;      // every offset of Text/EditableText
  TextUnit insertLength = TextUnit::codePoints;  // the length argument of InsertText
};

// The units of a toolkit by its Application "ToolkitName" ("GTK", "Qt", ...).
ToolkitUnits unitsForToolkit(std::string_view toolkitName);

}  // namespace caretaker::platform::linux_desktop
