#pragma once

#include <utility>

#include "platform/macos/sdk/core_foundation.h"

namespace caretaker::platform::macos {

// Owns one reference to a CoreFoundation object (or to nothing) and gives it
// back when it goes: every object the backend obtains under the Create and
// Copy rules lands in one of these at once, so that early returns and
// failures release it too.
template <typename T>
class CFRef {
 public:
  CFRef() = default;
  CFRef(const CFRef&) = delete;
  CFRef& operator=(const CFRef&) = delete;
  CFRef(CFRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  CFRef& operator=(CFRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.ref_, nullptr));
    return *this;
  }
  ~CFRef() { reset(); }

  // Takes over a reference the caller owns (Create and Copy results); null
  // stays empty.
  static CFRef adopt(T ref) {
    CFRef r;
    r.ref_ = ref;
    return r;
  }
  // Takes a reference of its own on an object someone else owns (Get results).
  static CFRef retain(T ref) {
    if (ref) CFRetain(ref);
    return adopt(ref);
  }

  T get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  // Hands the reference over to the caller, who must release it.
  T release() { return std::exchange(ref_, nullptr); }

 private:
  void reset(T next = nullptr) {
    if (ref_) CFRelease(ref_);
    ref_ = next;
  }

  T ref_ = nullptr;
};

}  // namespace caretaker::platform::macos
