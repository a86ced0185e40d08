#pragma once

#include "platform/linux/x11_display.h"
#include "platform/secure_input.h"

namespace caretaker::platform::linux_desktop {

// Secure keyboard entry on X11: a client holding the keyboard grab, as
// password prompts and screen lockers do, keeps every key to itself.
class X11SecureInput : public SecureInput {
 public:
  explicit X11SecureInput(X11Display& display) : display_(display) {}
  // Whether another client holds the keyboard grab now. Probes by grabbing
  // the keyboard for an instant and releasing it at once.
  bool isSecureEventInputEnabled() override;

 private:
  X11Display& display_;
};

}  // namespace caretaker::platform::linux_desktop
