#include "platform/linux/x11_display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace caretaker::platform::linux_desktop {
namespace {

// Protocol errors (BadWindow from a window that vanished meanwhile, a
// refused grab) are expected on a live desktop; the calls that care check
// their results instead.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// A lost connection must neither print nor end the run before its response
// line is out: with the exit handler below returning, Xlib marks the display
// dead and every later call on it fails quietly, which the services report
// as their usual failures.
int quietIOError(Display*) { return 0; }
void keepRunningOnIOError(Display*, void*) {}

}  // namespace

void installSilentX11ErrorHandlers() {
  XSetErrorHandler(ignoreXError);
  XSetIOErrorHandler(quietIOError);
}

X11Display::~X11Display() {
  if (display_) XCloseDisplay(display_);
}

std::unique_ptr<X11Display> openX11Display() {
  installSilentX11ErrorHandlers();
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  XSetIOErrorExitHandler(display, keepRunningOnIOError, nullptr);
  XSynchronize(display, False);
  return std::make_unique<X11Display>(display);
}

}  // namespace caretaker::platform::linux_desktop
