#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ax/attribute_access.h"
#include "ax/window_accessor_cache.h"

namespace caretaker::ax {

// Which application and window the user is working in. Window numbers come
// from the private accessor, which may be missing; 0 never counts as one.
class WindowIdentity {
 public:
  WindowIdentity(const AttributeAccess& access, WindowAccessorCache& accessor)
      : access_(access), accessor_(accessor) {}

  // The pid of the system-wide focused application, when above 0.
  std::optional<std::int32_t> focusedApplicationPid() const;
  // The element's own window, else its application's focused window.
  Element focusedWindowElement(const Element& element) const;
  // The window number of an application's focused window.
  std::optional<std::uint32_t> focusedWindowId(std::int32_t pid) const;
  // The window number of a window element.
  std::optional<std::uint32_t> windowIdentifier(const Element& window) const;
  // The title of the element's window (lenient read).
  std::optional<std::u16string> focusedWindowTitle(const Element& element) const;

 private:
  const AttributeAccess& access_;
  WindowAccessorCache& accessor_;
};

}  // namespace caretaker::ax
