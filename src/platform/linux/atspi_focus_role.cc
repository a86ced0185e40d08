#include "platform/linux/atspi_focus_role.h"

#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_message.h"

namespace caretaker::platform::linux_desktop {

std::optional<std::uint32_t> FocusedRoleProbe::focusedRole() {
  std::optional<ax::Value> focused;
  if (api_.copyAttributeValue(api_.systemWideElement(), "AXFocusedUIElement", focused) != ax::kAXErrorSuccess ||
      !focused) {
    return std::nullopt;
  }
  const ax::Element element = focused->element;
  const AtspiElement* accessible = atspiElement(element);
  if (!accessible || accessible->ref.bus.empty() || accessible->ref.isNull()) return std::nullopt;
  CallResult reply = bus_.call(makeCall(accessible->ref.bus, accessible->ref.path, "org.a11y.atspi.Accessible", "GetRole"));
  if (!reply.ok()) return std::nullopt;
  return MessageReader(reply.reply.get()).u32();
}

}  // namespace caretaker::platform::linux_desktop
