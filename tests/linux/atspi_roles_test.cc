#include "platform/linux/atspi_roles.h"

#include <gtest/gtest.h>

namespace caretaker::platform::linux_desktop {
namespace {

StateSet withStates(std::initializer_list<AtspiState> states) {
  StateSet s;
  for (const AtspiState state : states) s.bits |= 1ULL << static_cast<int>(state);
  return s;
}

RoleAnswer number(std::uint32_t n, const char* name = "") { return {n, name}; }
RoleAnswer nameOnly(const char* name) { return {std::nullopt, name}; }

struct RoleCase {
  const char* what;
  RoleAnswer role;
  StateSet states;
  const char* mapped;
  bool secure;
};

TEST(AtspiRoles, MapsRolesAndLineStates) {
  const StateSet single = withStates({AtspiState::singleLine, AtspiState::editable});
  const StateSet multi = withStates({AtspiState::multiLine, AtspiState::editable});
  const std::vector<RoleCase> cases = {
      {"text, single line", number(61), single, "AXTextField", false},
      {"text, multi-line", number(61), multi, "AXTextArea", false},
      {"text without line states (GTK 4, Qt)", number(61), {}, "AXTextField", false},
      {"entry, multi-line (a web textarea)", number(79, "entry"), multi, "AXTextArea", false},
      {"password text", number(40), single, "AXTextField", true},
      {"a password field never turns into an area", number(40), multi, "AXTextField", true},
      // The number decides whatever the name says.
      {"GTK 4's text box", number(61, "text box"), {}, "AXTextField", false},
      {"GTK 4's password entry", number(40, "text box"), {}, "AXTextField", true},
      {"Qt's password line edit", number(40, "text"), {}, "AXTextField", true},
      {"a number over a name it contradicts", number(61, "password text"), {}, "AXTextField", false},
      {"combo box", number(11), {}, "AXComboBox", false},
      {"scroll pane", number(49), {}, "AXScrollArea", false},
      {"filler", number(20), {}, "AXGroup", false},
      {"document web", number(95), {}, "AXWebArea", false},
      {"frame", number(23), {}, "AXWindow", false},
      {"label with line states", number(29), multi, "AXStaticText", false},
      {"a number nobody maps", number(9999, "text"), multi, "AXUnknown", false},
      // Without a number the name is matched, exactly.
      {"name only: text", nameOnly("text"), multi, "AXTextArea", false},
      {"name only: password text", nameOnly("password text"), {}, "AXTextField", true},
      {"name only: GTK 4's text box", nameOnly("text box"), {}, "AXTextField", false},
      {"name only: wrong case", nameOnly("Text"), multi, "AXUnknown", false},
      {"name only: empty", nameOnly(""), {}, "AXUnknown", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MappedRole mapped = mapRole(c.role, c.states);
    EXPECT_EQ(mapped.role, c.mapped);
    EXPECT_EQ(isSecureRole(c.role), c.secure);
    EXPECT_EQ(mapped.subrole, c.secure ? std::optional<std::string>("AXSecureTextField") : std::nullopt);
  }
}

TEST(AtspiRoles, WindowRolesAreTheOnesAXWindowStopsAt) {
  for (const std::uint32_t n : {23U, 69U, 16U, 2U}) EXPECT_TRUE(isWindowRole(number(n))) << n;
  for (const std::uint32_t n : {75U, 39U, 20U, 61U, 14U}) EXPECT_FALSE(isWindowRole(number(n))) << n;
  EXPECT_TRUE(isWindowRole(nameOnly("dialog")));
  EXPECT_FALSE(isWindowRole(number(20, "frame")));
}

TEST(AtspiRoles, StateWordsCoverBothHalves) {
  // FOCUSED is bit 12 of the first word; bit 33 is bit 1 of the second.
  const StateSet s = StateSet::fromWords({1U << 12, 1U << 1});
  EXPECT_TRUE(s.has(AtspiState::focused));
  EXPECT_FALSE(s.has(AtspiState::editable));
  EXPECT_EQ(s.bits, (1ULL << 12) | (1ULL << 33));
  EXPECT_EQ(StateSet::fromWords({}).bits, 0U);
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
