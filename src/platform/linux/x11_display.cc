#include "platform/linux/x11_display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/linux/run_deadline.h"
#include "platform/linux/socket_watchdog.h"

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

// Connections left open for the process's end, still reachable from here
// (a leak checker then sees them as kept, which they are).
Display* lingeringConnections[4] = {};

std::mutex lingeringMutex;

bool keepUntilExit(Display* display) {
  std::lock_guard lock(lingeringMutex);
  for (Display*& slot : lingeringConnections) {
    if (slot == nullptr) {
      slot = display;
      return true;
    }
  }
  return false;
}

}  // namespace

// The connection being made, shared with the thread that makes it: a
// connection that is not made in time is left to that thread, which may be
// blocked in the server's handshake for good.
struct PendingX11Connection {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
  std::unique_ptr<X11Display> display;
};

void installSilentX11ErrorHandlers() {
  XSetErrorHandler(ignoreXError);
  XSetIOErrorHandler(quietIOError);
}

X11Display::X11Display(_XDisplay* display) : display_(display) {}

X11Display::~X11Display() {
  if (display_) {
    // A connection ends with its process, right after the run: what was
    // asked goes out now, and the server handles all of it before it sees
    // the connection close. A polite close would free the default GC and
    // wait for a last round trip, two requests and a wait more for every
    // run; the memory stays with the process, which is about to end. The
    // watchdog, still armed, ends a flush that a stopped server holds.
    XFlush(display_);
    if (!keepUntilExit(display_)) XCloseDisplay(display_);
  }
  watchdog_.reset();
}

void X11Display::shutDownAt(const RunDeadline& deadline) {
  watchdog_ = std::make_unique<SocketWatchdog>(ConnectionNumber(display_), deadline);
}

PendingX11Display::PendingX11Display(std::shared_ptr<PendingX11Connection> pending, const RunDeadline& connectBy)
    : pending_(std::move(pending)), connectBy_(connectBy) {}

// A connection never waited for: one still being made is left to its
// thread, as one too late; one made is kept to the process's end, as any.
PendingX11Display::~PendingX11Display() {
  if (!pending_) return;
  std::unique_ptr<X11Display> made;
  {
    std::lock_guard lock(pending_->mutex);
    pending_->abandoned = true;
    made = std::move(pending_->display);
  }
}

std::unique_ptr<X11Display> PendingX11Display::wait() {
  if (!pending_) return nullptr;
  std::unique_ptr<X11Display> display;
  {
    std::unique_lock lock(pending_->mutex);
    if (!pending_->done.wait_until(lock, connectBy_.deadline(), [&] { return pending_->finished; })) {
      pending_->abandoned = true;
      pending_.reset();
      return nullptr;
    }
    display = std::move(pending_->display);
  }
  pending_.reset();
  return display;
}

std::unique_ptr<PendingX11Display> startOpeningX11Display(const RunDeadline& connectBy,
                                                          X11KeyboardExtension keyboard,
                                                          std::function<void(X11Display&)> onceOpen) {
  installSilentX11ErrorHandlers();
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  // XOpenDisplay waits for the server's answer to the handshake with no
  // limit; it runs on a thread of its own so that the wait for it has one.
  auto pending = std::make_shared<PendingX11Connection>();
  const Bool ignoreKeyboardExtension = keyboard == X11KeyboardExtension::notWanted ? True : False;
  std::thread([pending, ignoreKeyboardExtension, onceOpen = std::move(onceOpen)] {
    // Read by XOpenDisplay only; one connection is made at a time.
    XkbIgnoreExtension(ignoreKeyboardExtension);
    std::unique_ptr<X11Display> display;
    if (Display* made = XOpenDisplay(nullptr)) {
      XSetIOErrorExitHandler(made, keepRunningOnIOError, nullptr);
      display = std::make_unique<X11Display>(made);
      if (onceOpen) onceOpen(*display);
    }
    std::lock_guard lock(pending->mutex);
    // Too late, the run went on without X: the connection is left as any
    // other is at the end (no other thread uses it).
    if (pending->abandoned) return;
    pending->display = std::move(display);
    pending->finished = true;
    pending->done.notify_all();
  }).detach();
  return std::make_unique<PendingX11Display>(std::move(pending), connectBy);
}

std::unique_ptr<X11Display> openX11Display(const RunDeadline& connectBy, X11KeyboardExtension keyboard) {
  auto pending = startOpeningX11Display(connectBy, keyboard);
  return pending ? pending->wait() : nullptr;
}

}  // namespace caretaker::platform::linux_desktop
