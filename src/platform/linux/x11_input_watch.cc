#include "platform/linux/x11_input_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>

namespace caretaker::platform::linux_desktop {
namespace {

struct RawPresses {
  int opcode = 0;
};

// Raw events are the only XInput 2 events selected on this connection.
Bool isRawEvent(Display*, XEvent* event, XPointer arg) {
  const auto* raw = reinterpret_cast<const RawPresses*>(arg);
  return event->type == GenericEvent && event->xcookie.extension == raw->opcode ? True : False;
}

}  // namespace

bool X11InputWatch::select() {
  if (tried_) return selected_;
  tried_ = true;
  Display* dpy = display_.get();
  int event = 0;
  int error = 0;
  if (!XQueryExtension(dpy, "XInputExtension", &opcode_, &event, &error)) return false;
  int major = 2;
  int minor = 0;
  if (XIQueryVersion(dpy, &major, &minor) != Success || major < 2) return false;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
  selected_ = XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1) == Success;
  return selected_;
}

int X11InputWatch::pressesPending() {
  Display* dpy = display_.get();
  // After the round trip, every press the server processed before it is
  // in the queue.
  XSync(dpy, False);
  RawPresses raw{opcode_};
  XEvent event;
  int presses = 0;
  while (XCheckIfEvent(dpy, &event, isRawEvent, reinterpret_cast<XPointer>(&raw))) {
    if (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawButtonPress) ++presses;
    // The event's data waits in the connection until claimed and freed.
    if (XGetEventData(dpy, &event.xcookie)) XFreeEventData(dpy, &event.xcookie);
  }
  return presses;
}

bool X11InputWatch::mark() {
  watching_ = false;
  if (!select()) return false;
  pressesPending();
  return true;
}

bool X11InputWatch::quietSinceMark() {
  watching_ = selected_ && pressesPending() == 0;
  return !selected_ || watching_;
}

bool X11InputWatch::stillQuiet() { return !watching_ || pressesPending() == 0; }

}  // namespace caretaker::platform::linux_desktop
