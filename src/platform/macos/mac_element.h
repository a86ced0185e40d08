#pragma once

#include "platform/macos/cf_ref.h"
#include "platform/macos/sdk/accessibility.h"
#include "vocabulary/element.h"

namespace caretaker::platform::macos {

// One accessibility element of another application: the handle owns one
// reference to it, given back when the last copy of the handle goes.
class MacElementHandle : public ax::ElementHandle {
 public:
  explicit MacElementHandle(CFRef<AXUIElementRef> ref) : ref_(std::move(ref)) {}
  AXUIElementRef ref() const { return ref_.get(); }

 private:
  CFRef<AXUIElementRef> ref_;
};

// A handle taking over a reference the caller owns, with the messaging
// timeout (kMessagingTimeoutSeconds) set on the element. A null reference still gives a handle, one on
// which every call fails.
ax::Element adoptElement(AXUIElementRef ref);
// The element behind a handle; null for no handle, a handle on nothing or a
// handle of another backend.
AXUIElementRef elementRef(const ax::Element& element);

}  // namespace caretaker::platform::macos
