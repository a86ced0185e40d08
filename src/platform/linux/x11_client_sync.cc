#include "platform/linux/x11_client_sync.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/linux/run_deadline.h"
#include "platform/linux/x11_properties.h"

namespace caretaker::platform::linux_desktop {
namespace {

// How long the front client may take to reach the ping behind the events it
// has queued. An idle toolkit answers within a millisecond; Firefox typed
// into on a loaded machine answered within 50 ms 99 times in 100 and once
// took longer than 250 ms. One that takes longer than this may still be
// about to move its focus: its focus is not known.
constexpr int kAnswerLimitMs = 1000;
// How long the server may take to report a property change (once per run).
constexpr int kTimestampLimitMs = 250;

using SteadyClock = std::chrono::steady_clock;

// Waits until the connection has unread input; false once the deadline has
// passed or the connection is gone.
bool waitForInput(Display* dpy, SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  if (left <= 0) return false;
  pollfd descriptor{ConnectionNumber(dpy), POLLIN, 0};
  const int ready = poll(&descriptor, 1, static_cast<int>(left));
  if (ready < 0) return errno == EINTR;  // the caller checks the deadline again
  if (ready == 0) return false;
  return (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

struct RootTraffic {
  Window root = 0;
};

// What listening on the root brings besides the answers: the root's and the
// top-level windows' structure changes and other clients' messages to the
// window manager. All of it is taken off the queue (other events stay).
Bool isRootTraffic(Display*, XEvent* event, XPointer arg) {
  const auto* traffic = reinterpret_cast<const RootTraffic*>(arg);
  switch (event->type) {
    case ClientMessage:
    case CreateNotify:
    case DestroyNotify:
    case UnmapNotify:
    case MapNotify:
    case ReparentNotify:
    case ConfigureNotify:
    case GravityNotify:
    case CirculateNotify:
      return event->xany.window == traffic->root ? True : False;
    default:
      return False;
  }
}

struct StampWait {
  Window window = 0;
};

Bool isStamp(Display*, XEvent* event, XPointer arg) {
  const auto* wait = reinterpret_cast<const StampWait*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == wait->window ? True : False;
}

}  // namespace

bool isPingAnswer(const PingIds& ping, unsigned long messageType, int format, const long* data) {
  return messageType == ping.protocolsAtom && format == 32 && static_cast<unsigned long>(data[0]) == ping.pingAtom &&
         static_cast<unsigned long>(data[1]) == ping.timestamp && static_cast<unsigned long>(data[2]) == ping.window;
}

ClientSync X11ClientSync::syncFrontClient() {
  const std::optional<x11::WindowId> window = x11::activeClientWindow(display_);
  if (!window || !takesPings(*window)) return ClientSync::unsupported;
  Display* dpy = display_.get();
  const Window root = DefaultRootWindow(dpy);
  if (!rootSelected_) {
    // Answers come back on the root window: GTK sends them to its
    // substructure listeners, Qt to its structure listeners.
    XSelectInput(dpy, root, SubstructureNotifyMask | StructureNotifyMask);
    rootSelected_ = true;
  }
  const PingIds ping{x11::atom(display_, "WM_PROTOCOLS"), x11::atom(display_, "_NET_WM_PING"), *window, timestamp()};

  RootTraffic traffic{root};
  XEvent event;
  // An answer still queued from an earlier ping says nothing about now.
  while (XCheckIfEvent(dpy, &event, isRootTraffic, reinterpret_cast<XPointer>(&traffic))) {
  }

  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = *window;
  message.xclient.message_type = ping.protocolsAtom;
  message.xclient.format = 32;
  message.xclient.data.l[0] = static_cast<long>(ping.pingAtom);
  message.xclient.data.l[1] = static_cast<long>(ping.timestamp);
  message.xclient.data.l[2] = static_cast<long>(*window);
  // No event mask: the message goes to the client that made the window.
  if (!XSendEvent(dpy, *window, False, NoEventMask, &message)) return ClientSync::unanswered;
  XFlush(dpy);

  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(runDeadline().waitMs(kAnswerLimitMs));
  while (true) {
    while (XCheckIfEvent(dpy, &event, isRootTraffic, reinterpret_cast<XPointer>(&traffic))) {
      if (event.type == ClientMessage &&
          isPingAnswer(ping, event.xclient.message_type, event.xclient.format, event.xclient.data.l)) {
        return ClientSync::confirmed;
      }
    }
    if (!waitForInput(dpy, deadline)) return ClientSync::unanswered;
  }
}

bool X11ClientSync::takesPings(unsigned long window) {
  if (window == protocolsOf_) return takesPings_;
  const auto protocols = x11::cardinalList(display_, window, "WM_PROTOCOLS");
  const x11::AtomId ping = x11::atom(display_, "_NET_WM_PING");
  protocolsOf_ = window;
  takesPings_ = protocols && std::find(protocols->begin(), protocols->end(), ping) != protocols->end();
  return takesPings_;
}

unsigned long X11ClientSync::timestamp() {
  if (timestamp_) return *timestamp_;
  // The server stamps every property change: an empty append to a window of
  // our own gives the current server time.
  Display* dpy = display_.get();
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  const Window window = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                      CWEventMask, &attributes);
  Time stamp = CurrentTime;
  if (window != 0) {
    XChangeProperty(dpy, window, x11::atom(display_, "_CARETAKER_TIMESTAMP"), XA_STRING, 8, PropModeAppend, nullptr,
                    0);
    XFlush(dpy);
    StampWait wait{window};
    XEvent event;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(runDeadline().waitMs(kTimestampLimitMs));
    while (true) {
      if (XCheckIfEvent(dpy, &event, isStamp, reinterpret_cast<XPointer>(&wait))) {
        stamp = event.xproperty.time;
        break;
      }
      if (!waitForInput(dpy, deadline)) break;
    }
    XDestroyWindow(dpy, window);
  }
  timestamp_ = stamp;
  return stamp;
}

}  // namespace caretaker::platform::linux_desktop
