#pragma once

#include <cstdint>
#include <optional>

#include "platform/accessibility_api.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/focus_reading.h"

namespace caretaker::platform::linux_desktop {

// AT-SPI's numeric roles that decide how keys are sent. Toolkits name roles
// differently (GTK 4 and Qt call a password field "text"); the number is
// the same in every toolkit.
inline constexpr std::uint32_t kAtspiRolePasswordText = 40;
inline constexpr std::uint32_t kAtspiRoleTerminal = 60;

// The numeric role of the focused element of the front application, asked
// afresh on every call (a toolkit may turn a text field into a password
// field while it has the focus): one focus lookup and one GetRole.
class FocusedRoleProbe {
 public:
  // Both outlive the probe.
  FocusedRoleProbe(AccessibilityApi& api, DbusLink& bus) : api_(api), bus_(bus) {}

  // The role; nothing when no accessible element has the focus (an
  // application that is not on the accessibility bus) or it does not answer.
  std::optional<std::uint32_t> focusedRole() { return read(nullptr).role; }
  // Whether the focused element is a terminal.
  bool focusIsTerminal() { return focusedRole() == kAtspiRoleTerminal; }
  // The front application's focus: whether it is accessible, whether its
  // tree shows a focused element, and whether that is a password field.
  FocusReading readFocus();

 private:
  struct Read {
    FocusReading reading;
    std::optional<std::uint32_t> role;
  };
  // `application`: also tell the application apart (one more lookup of it).
  Read read(FocusReading* application);

  AccessibilityApi& api_;
  DbusLink& bus_;
};

}  // namespace caretaker::platform::linux_desktop
