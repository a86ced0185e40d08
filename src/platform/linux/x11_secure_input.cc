#include "platform/linux/x11_secure_input.h"

#include <X11/Xlib.h>
#include <time.h>

namespace caretaker::platform::linux_desktop {

X11SecureInput::X11SecureInput(X11Display& display, FocusProbe readFocus, X11ClientSync* sync,
                               X11InputWatch* presses)
    : display_(display),
      check_(SecureInputProbes{
          [this] { return keyboardGrabbedElsewhere(); },
          sync ? std::function<ClientSync()>([sync] { return sync->syncFrontClient(); })
               : std::function<ClientSync()>(),
          std::move(readFocus),
          presses ? std::function<bool()>([presses] { return presses->mark(); }) : std::function<bool()>(),
          presses ? std::function<bool()>([presses] { return presses->quietSinceMark(); }) : std::function<bool()>(),
          [](int ms) {
            timespec duration{0, static_cast<long>(ms) * 1'000'000};
            nanosleep(&duration, nullptr);
          },
      }) {}

bool X11SecureInput::keyboardGrabbedElsewhere() {
  Display* dpy = display_.get();
  // The keyboard is frozen while the probe holds it: a key that arrives
  // meanwhile (the user's, or one of ours still on its way through a
  // Wayland compositor to Xwayland) is queued by the server and goes to the
  // focused window once the grab ends, instead of to the probe.
  const int status = XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeSync, CurrentTime);
  if (status == GrabSuccess) {
    XUngrabKeyboard(dpy, CurrentTime);
    XFlush(dpy);
    return false;
  }
  // GrabNotViewable / GrabInvalidTime say nothing about another client.
  return status == AlreadyGrabbed || status == GrabFrozen;
}

}  // namespace caretaker::platform::linux_desktop
