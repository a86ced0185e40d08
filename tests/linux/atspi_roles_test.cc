#include "platform/linux/atspi_roles.h"

#include <gtest/gtest.h>

namespace caretaker::platform::linux_desktop {
namespace {

StateSet withStates(std::initializer_list<AtspiState> states) {
  StateSet s;
  for (const AtspiState state : states) s.bits |= 1ULL << static_cast<int>(state);
  return s;
}

struct RoleCase {
  const char* roleName;
  StateSet states;
  const char* role;
  const char* subrole;  // null for none
};

TEST(AtspiRoles, MapsRoleNamesAndLineStates) {
  const StateSet single = withStates({AtspiState::singleLine, AtspiState::editable});
  const StateSet multi = withStates({AtspiState::multiLine, AtspiState::editable});
  const std::vector<RoleCase> cases = {
      {"text", single, "AXTextField", nullptr},
      {"text", multi, "AXTextArea", nullptr},
      {"text", {}, "AXTextField", nullptr},
      {"entry", multi, "AXTextArea", nullptr},
      {"entry", single, "AXTextField", nullptr},
      {"password text", single, "AXTextField", "AXSecureTextField"},
      // A password field never turns into an area.
      {"password text", multi, "AXTextField", "AXSecureTextField"},
      {"combo box", {}, "AXComboBox", nullptr},
      {"scroll pane", {}, "AXScrollArea", nullptr},
      {"panel", {}, "AXGroup", nullptr},
      {"filler", {}, "AXGroup", nullptr},
      {"split pane", {}, "AXSplitGroup", nullptr},
      {"document web", {}, "AXWebArea", nullptr},
      {"frame", {}, "AXWindow", nullptr},
      {"window", {}, "AXWindow", nullptr},
      {"dialog", {}, "AXWindow", nullptr},
      {"application", {}, "AXApplication", nullptr},
      {"push button", {}, "AXButton", nullptr},
      {"label", multi, "AXStaticText", nullptr},
      {"no such role", {}, "AXUnknown", nullptr},
      {"", {}, "AXUnknown", nullptr},
      // Names are matched exactly, not by prefix or case.
      {"Text", multi, "AXUnknown", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roleName);
    const MappedRole mapped = mapRole(c.roleName, c.states);
    EXPECT_EQ(mapped.role, c.role);
    if (c.subrole) {
      EXPECT_EQ(mapped.subrole, std::optional<std::string>(c.subrole));
    } else {
      EXPECT_FALSE(mapped.subrole.has_value());
    }
  }
}

TEST(AtspiRoles, WindowRolesAreTheOnesAXWindowStopsAt) {
  for (const char* name : {"frame", "window", "dialog"}) EXPECT_TRUE(isWindowRole(name)) << name;
  for (const char* name : {"application", "panel", "text", "desktop frame"}) EXPECT_FALSE(isWindowRole(name)) << name;
}

TEST(AtspiRoles, StateWordsCoverBothHalves) {
  // FOCUSED is bit 12 of the first word; bit 33 is bit 1 of the second.
  const StateSet s = StateSet::fromWords({1U << 12, 1U << 1});
  EXPECT_TRUE(s.has(AtspiState::focused));
  EXPECT_FALSE(s.has(AtspiState::editable));
  EXPECT_EQ(s.bits, (1ULL << 12) | (1ULL << 33));
  EXPECT_EQ(StateSet::fromWords({}).bits, 0U);
}

TEST(AtspiRoles, ToolkitUnits) {
  struct Case {
    const char* toolkit;
    TextUnit offsets;
    TextUnit insertLength;
  };
  const std::vector<Case> cases = {
      {"GTK", TextUnit::codePoints, TextUnit::utf8Bytes},
      {"gtk", TextUnit::codePoints, TextUnit::utf8Bytes},
      {"Qt", TextUnit::utf16Units, TextUnit::utf16Units},
      {"Gecko", TextUnit::codePoints, TextUnit::codePoints},
      {"", TextUnit::codePoints, TextUnit::codePoints},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toolkit);
    const ToolkitUnits units = unitsForToolkit(c.toolkit);
    EXPECT_EQ(units.offsets, c.offsets);
    EXPECT_EQ(units.insertLength, c.insertLength);
  }
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
