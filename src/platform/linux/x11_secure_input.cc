#include "platform/linux/x11_secure_input.h"

#include <X11/Xlib.h>

namespace caretaker::platform::linux_desktop {

bool X11SecureInput::isSecureEventInputEnabled() {
  if (keyboardGrabbedElsewhere()) return true;
  return passwordFieldFocused_ && passwordFieldFocused_();
}

bool X11SecureInput::keyboardGrabbedElsewhere() {
  Display* dpy = display_.get();
  const int status = XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (status == GrabSuccess) {
    // Held no longer than the round trip, so no real key press is lost.
    XUngrabKeyboard(dpy, CurrentTime);
    XFlush(dpy);
    return false;
  }
  // GrabNotViewable / GrabInvalidTime say nothing about another client.
  return status == AlreadyGrabbed || status == GrabFrozen;
}

}  // namespace caretaker::platform::linux_desktop
