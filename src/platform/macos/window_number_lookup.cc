#include "platform/macos/window_number_lookup.h"

#include <dlfcn.h>

#include "platform/macos/mac_element.h"

namespace caretaker::platform::macos {

void* lookUpFunction(const char* name, const char* fallbackImage) {
  void* process = dlopen(nullptr, RTLD_NOW);
  void* image = dlopen(fallbackImage, RTLD_NOW);
  if (process) {
    if (void* found = dlsym(process, name)) return found;
  }
  if (image) {
    if (void* found = dlsym(image, name)) return found;
  }
  return nullptr;
}

ax::AXError MacWindowNumberAccessor::windowNumber(const ax::Element& element, std::uint32_t* out) const {
  const AXUIElementRef ref = elementRef(element);
  if (!ref || !out) return kAXErrorIllegalArgument;
  CGWindowID window = 0;
  const AXError result = responsiveness_.message([&] { return function_(ref, &window); });
  if (result == kAXErrorSuccess) *out = window;
  return result;
}

}  // namespace caretaker::platform::macos
