/*
 * Answers attribute queries for a window of which only the window system's record is known, with a
 * fixed role and the recorded title.
 */
#include "platform/linux/window_system_element.h"

#include "text/utf.h"

namespace caretaker::platform::linux_desktop {

ax::AXError windowSystemAttribute(const WindowSystemElement& element, std::string_view attribute,
                                  std::optional<ax::Value>& out) {
  // Cleared first, so a caller's earlier value does not survive kAXErrorNoValue.
  out.reset();
  if (attribute == "AXRole") {
    out = ax::Value::makeString(u"AXWindow");
    return ax::kAXErrorSuccess;
  }
  if (attribute == "AXTitle") {
    out = ax::Value::makeString(text::utf8ToUtf16Lossy(element.window.title));
    return ax::kAXErrorSuccess;
  }
  return ax::kAXErrorNoValue;
}

}  // namespace caretaker::platform::linux_desktop
