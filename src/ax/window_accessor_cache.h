#pragma once

#include <mutex>

#include "platform/accessibility_api.h"

namespace caretaker::ax {

// The window-number accessor, looked up on first use and kept for the rest of
// the process, including when it is missing.
class WindowAccessorCache {
 public:
  explicit WindowAccessorCache(platform::AccessibilityApi& api) : api_(api) {}

  // The accessor, or null when the platform has none.
  const platform::WindowNumberAccessor* get() {
    std::call_once(once_, [this] { accessor_ = api_.lookupWindowNumberAccessor(); });
    return accessor_;
  }

 private:
  platform::AccessibilityApi& api_;
  std::once_flag once_;
  const platform::WindowNumberAccessor* accessor_ = nullptr;
};

}  // namespace caretaker::ax
