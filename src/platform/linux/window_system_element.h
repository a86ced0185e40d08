#pragma once

#include <optional>
#include <string_view>

#include "platform/linux/window_hint.h"
#include "vocabulary/element.h"
#include "vocabulary/value.h"

namespace caretaker::platform::linux_desktop {

// A top-level window of a process that is not on the accessibility bus
// (xterm, Tk, many terminals), known only to the window system. It stands
// for the focused window of such an application, so that typing and the
// paste guard can tell its windows apart; it has no elements inside.
class WindowSystemElement : public ax::ElementHandle {
 public:
  explicit WindowSystemElement(SystemWindow window) : window(std::move(window)) {}
  const SystemWindow window;
};

// The window-system element behind a handle; null for any other handle.
inline const WindowSystemElement* windowSystemElement(const ax::Element& element) {
  return dynamic_cast<const WindowSystemElement*>(element.get());
}

// An attribute of such a window: its role ("AXWindow") and title; no focused
// element and no value, since nothing inside it can be read.
ax::AXError windowSystemAttribute(const WindowSystemElement& element, std::string_view attribute,
                                  std::optional<ax::Value>& out);

}  // namespace caretaker::platform::linux_desktop
