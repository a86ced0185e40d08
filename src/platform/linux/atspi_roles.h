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
  showing = 25,
  singleLine = 26,
  visible = 30,
};

// The state set of one accessible, as GetState returns it.
struct StateSet {
  std::uint64_t bits = 0;
  bool has(AtspiState s) const { return (bits >> static_cast<int>(s)) & 1U; }
  // From the 32-bit words of a GetState reply (low word first).
  static StateSet fromWords(const std::vector<std::uint32_t>& words);
};

// AT-SPI role numbers the backend acts on (GetRole answers the number).
inline constexpr std::uint32_t kRolePasswordText = 40;
inline constexpr std::uint32_t kRoleApplication = 75;

// What an accessible is, as its toolkit tells it: the role number (GetRole)
// when the toolkit answers one, else the role name (GetRoleName). Toolkits
// agree on the numbers; the names differ (GTK 4 calls entries, password
// entries and text views alike "text box").
struct RoleAnswer {
  std::optional<std::uint32_t> number;
  std::string name;  // only read when there is no number
};

// The role and subrole the helper sees for an accessible.
struct MappedRole {
  std::string role;                    // "AXTextField", "AXUnknown" when unmapped
  std::optional<std::string> subrole;  // "AXSecureTextField" for password text
};

// Maps a role and the states to the helper's role. Text roles take
// TextField or TextArea from the line states.
MappedRole mapRole(const RoleAnswer& role, const StateSet& states);

// Whether the role needs the states to be mapped (the text roles).
bool roleDependsOnLines(const RoleAnswer& role);

// Whether the role is a password field, whose text is never read or written.
bool isSecureRole(const RoleAnswer& role);

// Whether the role makes the accessible a window ("AXWindow"): AXWindow is
// the nearest such ancestor.
bool isWindowRole(const RoleAnswer& role);

}  // namespace caretaker::platform::linux_desktop
