#pragma once

#include <memory>

// Xlib's display type, named without including Xlib.
struct _XDisplay;

namespace caretaker::platform::linux_desktop {

class RunDeadline;
class SocketWatchdog;

// One connection to the X server, shared by the X11 services of a run. It
// owns the connection and closes it on destruction.
class X11Display {
 public:
  explicit X11Display(_XDisplay* display);
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  // The open connection; never null.
  _XDisplay* get() const { return display_; }

  // From now on the connection is shut down when `deadline` passes: Xlib
  // waits for a stopped server with no limit of its own, and a connection
  // shut down ends every wait at once (the display is then dead, and every
  // later call on it fails quietly). `deadline` must outlive the display.
  void shutDownAt(const RunDeadline& deadline);

 private:
  _XDisplay* display_;
  std::unique_ptr<SocketWatchdog> watchdog_;
};

// Opens the display named by DISPLAY with silent error handlers installed, so
// that no X error or lost connection ever prints; null when there is none or
// when the server has not answered the connection by `connectBy` (a server
// that is stopped, or a socket that accepts and never answers).
std::unique_ptr<X11Display> openX11Display(const RunDeadline& connectBy);

// Installs the process-wide Xlib error handlers that swallow every error.
// Idempotent; openX11Display calls it before connecting.
void installSilentX11ErrorHandlers();

}  // namespace caretaker::platform::linux_desktop
