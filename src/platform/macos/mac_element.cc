#include "platform/macos/mac_element.h"

#include "platform/macos/messaging_timeout.h"

#include <memory>

namespace caretaker::platform::macos {

ax::Element adoptElement(AXUIElementRef ref) {
  // The timeout belongs to the element reference and is set without asking
  // the application; an element the platform hands over carries the default.
  if (ref) AXUIElementSetMessagingTimeout(ref, kMessagingTimeoutSeconds);
  return std::make_shared<MacElementHandle>(CFRef<AXUIElementRef>::adopt(ref));
}

AXUIElementRef elementRef(const ax::Element& element) {
  const auto* handle = dynamic_cast<const MacElementHandle*>(element.get());
  return handle ? handle->ref() : nullptr;
}

}  // namespace caretaker::platform::macos
