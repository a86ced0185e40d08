#pragma once

#include <functional>

#include "platform/linux/focus_reading.h"
#include "platform/linux/secure_input_check.h"
#include "platform/linux/x11_client_sync.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_input_watch.h"
#include "platform/secure_input.h"

namespace caretaker::platform::linux_desktop {

// Secure keyboard entry on an X11 desktop. Nothing switches it on for us
// when a password field has the focus, so it is on in either case: another
// client holds the keyboard grab (password prompts, screen lockers), or the
// focused element is a password field, in any toolkit; and it is on while
// the focus cannot be known (SecureInputCheck).
class X11SecureInput : public SecureInput {
 public:
  using FocusProbe = std::function<FocusReading()>;
  // `readFocus` may be empty (no accessibility tree to ask); `sync` and
  // `presses` may be null (no waiting for the front client, no watch for
  // presses while the focus is read). All outlive this object.
  explicit X11SecureInput(X11Display& display, FocusProbe readFocus = {}, X11ClientSync* sync = nullptr,
                          X11InputWatch* presses = nullptr);
  // Whether another client holds the keyboard grab now (probed by grabbing
  // the keyboard for an instant and releasing it at once), or the focused
  // element is a password field, or the focus cannot be known.
  bool isSecureEventInputEnabled() override { return check_.secureInputOn(); }

 private:
  bool keyboardGrabbedElsewhere();

  X11Display& display_;
  SecureInputCheck check_;
};

}  // namespace caretaker::platform::linux_desktop
