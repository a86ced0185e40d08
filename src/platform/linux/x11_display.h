#pragma once

#include <functional>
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

// Whether a connection sets up the keyboard extension. Xlib sets it up while
// connecting (two requests and a round trip) and a connection made without it
// can never use it: the keyboard's key map, its state and caps lock need it,
// nothing else of the run does.
enum class X11KeyboardExtension { wanted, notWanted };

struct PendingX11Connection;

// A connection being made on a thread of its own, so that the run can do
// other work (connect to the accessibility bus) meanwhile.
class PendingX11Display {
 public:
  PendingX11Display(std::shared_ptr<PendingX11Connection> pending, const RunDeadline& connectBy);
  ~PendingX11Display();
  PendingX11Display(const PendingX11Display&) = delete;
  PendingX11Display& operator=(const PendingX11Display&) = delete;

  // The connection once made; null when it failed or the server has not
  // answered by the deadline (then the thread is left to finish, or not, on
  // its own).
  std::unique_ptr<X11Display> wait();

 private:
  std::shared_ptr<PendingX11Connection> pending_;
  const RunDeadline& connectBy_;
};

// Starts connecting to the display named by DISPLAY, with silent error
// handlers installed so that no X error or lost connection ever prints; null
// when DISPLAY names none.
// `onceOpen`, when given, runs on that thread right after the connection is
// made and before it is handed over (the connection has no watchdog yet:
// should the server stop answering, the wait for the connection ends at the
// deadline all the same).
std::unique_ptr<PendingX11Display> startOpeningX11Display(
    const RunDeadline& connectBy, X11KeyboardExtension keyboard = X11KeyboardExtension::wanted,
    std::function<void(X11Display&)> onceOpen = {});

// Opens the display named by DISPLAY (as above, waiting for it); null when
// there is none or when the server has not answered the connection by
// `connectBy` (a server that is stopped, or a socket that accepts and never
// answers).
std::unique_ptr<X11Display> openX11Display(const RunDeadline& connectBy,
                                           X11KeyboardExtension keyboard = X11KeyboardExtension::wanted);

// Installs the process-wide Xlib error handlers that swallow every error.
// Idempotent; openX11Display calls it before connecting.
void installSilentX11ErrorHandlers();

}  // namespace caretaker::platform::linux_desktop
