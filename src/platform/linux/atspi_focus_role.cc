/*
 * Looks up the focused element through the accessibility API, then asks that element for its role
 * number over D-Bus. FocusedRoleProbe::read does both lookups. Given an out parameter, it resolves
 * the application first and records there how far it got, and readFocus returns that record when
 * no element was found.
 */
#include "platform/linux/atspi_focus_role.h"

#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_message.h"

namespace caretaker::platform::linux_desktop {

FocusReading FocusedRoleProbe::readFocus() {
  FocusReading application;
  Read found = read(&application);
  if (found.reading.kind != FocusReading::Kind::element) return application;
  found.reading.passwordField = found.role == kAtspiRolePasswordText;
  return found.reading;
}

FocusedRoleProbe::Read FocusedRoleProbe::read(FocusReading* application) {
  Read result;
  ax::Element from = api_.systemWideElement();
  if (application) {
    // The application first: one that is not on the bus, or shows no
    // focused element, is told apart from one that has no front window.
    std::optional<ax::Value> app;
    if (api_.copyAttributeValue(from, "AXFocusedApplication", app) != ax::kAXErrorSuccess || !app) {
      application->kind = FocusReading::Kind::noApplication;
      return result;
    }
    const AtspiElement* accessible = atspiElement(app->element);
    application->pid = accessible ? accessible->pid : 0;
    if (!accessible || accessible->ref.bus.empty()) {
      application->kind = FocusReading::Kind::notAccessible;
      return result;
    }
    // Provisional: this is what readFocus reports if the focus lookup below ends early.
    application->kind = FocusReading::Kind::noFocusedElement;
    result.reading.pid = application->pid;
    from = app->element;
  }
  std::optional<ax::Value> focused;
  if (api_.copyAttributeValue(from, "AXFocusedUIElement", focused) != ax::kAXErrorSuccess || !focused) {
    return result;
  }
  const AtspiElement* accessible = atspiElement(focused->element);
  if (!accessible || accessible->ref.bus.empty() || accessible->ref.isNull()) return result;
  // Set before GetRole is asked, so an element that does not answer still counts as focused. Its
  // role then stays empty, which compares unequal to the password role and leaves passwordField
  // false.
  result.reading.kind = FocusReading::Kind::element;
  CallResult reply = bus_.call(makeCall(accessible->ref.bus, accessible->ref.path, "org.a11y.atspi.Accessible", "GetRole"));
  if (reply.ok()) result.role = MessageReader(reply.reply.get()).u32();
  return result;
}

}  // namespace caretaker::platform::linux_desktop
