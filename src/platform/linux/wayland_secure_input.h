#pragma once

#include <functional>

#include "platform/secure_input.h"

namespace caretaker::platform::linux_desktop {

// Secure keyboard entry on a Wayland session. No client can grab the
// keyboard there, so it is on while the focused element is a password
// field; with Xwayland, also while an X client holds Xwayland's keyboard
// grab (an X password prompt), which keeps the keys of X clients to itself.
class WaylandSecureInput : public SecureInput {
 public:
  // `focusedPasswordField` answers whether the focused element is a
  // password field; `xGrab` may be null (no Xwayland).
  WaylandSecureInput(std::function<bool()> focusedPasswordField, SecureInput* xGrab)
      : focusedPasswordField_(std::move(focusedPasswordField)), xGrab_(xGrab) {}
  // Whether a password field has the focus, or an X client holds the grab.
  bool isSecureEventInputEnabled() override {
    if (focusedPasswordField_ && focusedPasswordField_()) return true;
    return xGrab_ && xGrab_->isSecureEventInputEnabled();
  }

 private:
  std::function<bool()> focusedPasswordField_;
  SecureInput* xGrab_;
};

}  // namespace caretaker::platform::linux_desktop
