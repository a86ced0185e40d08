#pragma once

#include <functional>

#include "platform/linux/x11_display.h"
#include "platform/secure_input.h"

namespace caretaker::platform::linux_desktop {

// Secure keyboard entry on an X11 desktop. Nothing switches it on for us
// when a password field has the focus, so it is on in either case: another
// client holds the keyboard grab (password prompts, screen lockers), or the
// focused element is a password field, in any toolkit.
class X11SecureInput : public SecureInput {
 public:
  using PasswordProbe = std::function<bool()>;
  // `passwordFieldFocused` may be empty (no accessibility tree to ask).
  X11SecureInput(X11Display& display, PasswordProbe passwordFieldFocused)
      : display_(display), passwordFieldFocused_(std::move(passwordFieldFocused)) {}
  // Whether another client holds the keyboard grab now (probed by grabbing
  // the keyboard for an instant and releasing it at once), or else whether
  // the focused element is a password field.
  bool isSecureEventInputEnabled() override;

 private:
  bool keyboardGrabbedElsewhere();

  X11Display& display_;
  PasswordProbe passwordFieldFocused_;
};

}  // namespace caretaker::platform::linux_desktop
