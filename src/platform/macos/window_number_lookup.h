#pragma once

#include "platform/accessibility_api.h"
#include "platform/macos/messaging_timeout.h"
#include "platform/macos/sdk/accessibility.h"
#include "platform/macos/sdk/quartz_events.h"

namespace caretaker::platform::macos {

// The private accessor that maps a window element to its window number. It
// is in no header: it is looked up by name at run time, and may be missing.
using GetWindowFunction = AXError (*)(AXUIElementRef element, CGWindowID* window);

inline constexpr const char* kGetWindowSymbol = "_AXUIElementGetWindow";
inline constexpr const char* kHIServicesImage =
    "/System/Library/Frameworks/ApplicationServices.framework/Frameworks/HIServices.framework/HIServices";

// Looks a function up by name: first in the running process and everything
// loaded into it, then in the image at `fallbackImage`. Both images are
// opened before either is searched, and neither is ever closed. Null when
// neither holds the name.
void* lookUpFunction(const char* name, const char* fallbackImage);

// The accessor asks the element's application, so it is watched like every
// other call that needs an answer.
class MacWindowNumberAccessor : public WindowNumberAccessor {
 public:
  MacWindowNumberAccessor(GetWindowFunction function, ApplicationResponsiveness& responsiveness)
      : function_(function), responsiveness_(responsiveness) {}
  ax::AXError windowNumber(const ax::Element& element, std::uint32_t* out) const override;

 private:
  GetWindowFunction function_;
  ApplicationResponsiveness& responsiveness_;
};

}  // namespace caretaker::platform::macos
