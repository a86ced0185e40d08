#pragma once

#include <memory>

// Xlib's display type, named without including Xlib.
struct _XDisplay;

namespace caretaker::platform::linux_desktop {

// One connection to the X server, shared by the X11 services of a run. It
// owns the connection and closes it on destruction.
class X11Display {
 public:
  explicit X11Display(_XDisplay* display) : display_(display) {}
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  // The open connection; never null.
  _XDisplay* get() const { return display_; }

 private:
  _XDisplay* display_;
};

// Opens the display named by DISPLAY with silent error handlers installed, so
// that no X error or lost connection ever prints; null when there is none.
std::unique_ptr<X11Display> openX11Display();

// Installs the process-wide Xlib error handlers that swallow every error.
// Idempotent; openX11Display calls it before connecting.
void installSilentX11ErrorHandlers();

}  // namespace caretaker::platform::linux_desktop
