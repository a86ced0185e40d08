/*
 * Claims the CLIPBOARD selection for an off-screen window and answers the conversion requests that
 * other clients send to it. takeOwnership gets its time from serverTime, which passes the
 * unrelated events it pulls off the queue to handle. handle sends each SelectionRequest to answer,
 * which lets writeReply store the data on the requestor's window and then notifies it. owned_ and
 * ownershipTime_ decide which requests are granted, so ownership has to be taken before any data
 * is given out.
 */
#include "platform/linux/clipboard_selection_owner.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

namespace caretaker::platform::linux_desktop {
namespace {

Atom intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::string atomName(Display* display, Atom atom) {
  // XGetAtomName raises a BadAtom error for None, so None becomes an empty name here.
  if (atom == None) return {};
  char* name = XGetAtomName(display, atom);
  if (!name) return {};
  std::string result(name);
  XFree(name);
  return result;
}

}  // namespace

bool waitForEvent(Display* display, int timeoutMs) {
  // Events Xlib has already read into its queue no longer make the socket readable, so the queue
  // is checked before poll; XPending also flushes pending requests.
  if (XPending(display) > 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    const int ready = poll(&descriptor, 1, static_cast<int>(left));
    if (ready < 0) continue;  // a signal; the deadline still holds
    if (ready == 0) return false;
    if (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    // Readable bytes may be a reply or part of an event, so the loop waits again with only the
    // time that is left.
    if (XPending(display) > 0) return true;
  }
}

ClipboardSelectionOwner::ClipboardSelectionOwner(Display* display) : display_(display) {
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
  // serverTime depends on this mask for its PropertyNotify; SelectionRequest and SelectionClear
  // arrive without one.
  XSelectInput(display_, window_, PropertyChangeMask);
}

ClipboardSelectionOwner::~ClipboardSelectionOwner() {
  if (window_) XDestroyWindow(display_, window_);
  XFlush(display_);
}

std::optional<Time> ClipboardSelectionOwner::serverTime(int timeoutMs) {
  const Atom stamp = intern(display_, "_CARETAKER_TIMESTAMP");
  // Appending nothing leaves the property's data as it was, yet the server still reports a
  // PropertyNotify carrying its own time.
  XChangeProperty(display_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XFlush(display_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !waitForEvent(display_, static_cast<int>(left))) return std::nullopt;
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == PropertyNotify && event.xproperty.window == window_ && event.xproperty.atom == stamp) {
      return event.xproperty.time;
    }
    handle(event);
  }
}

bool ClipboardSelectionOwner::takeOwnership() {
  const Atom clipboard = intern(display_, "CLIPBOARD");
  const std::optional<Time> now = serverTime(500);
  // Without a stamp within 500 ms the selection is taken with CurrentTime, which also turns off
  // the age check in answer.
  ownershipTime_ = now.value_or(CurrentTime);
  XSetSelectionOwner(display_, clipboard, window_, ownershipTime_);
  // XSetSelectionOwner reports no result, and the server ignores it when the time is older than
  // the last ownership change, so the owner is read back.
  owned_ = XGetSelectionOwner(display_, clipboard) == window_;
  return owned_;
}

bool ClipboardSelectionOwner::ownsOnServer() {
  // Once false, this stays false without a round trip until takeOwnership succeeds again.
  owned_ = owned_ && XGetSelectionOwner(display_, intern(display_, "CLIPBOARD")) == window_;
  return owned_;
}

std::size_t ClipboardSelectionOwner::maxReplyBytes() const {
  // Zero means the server lacks big requests, so the ordinary limit applies: 65535 units give
  // 262140 - 1024 = 261116 bytes.
  long units = XExtendedMaxRequestSize(display_);
  if (units == 0) units = XMaxRequestSize(display_);
  // Four bytes a unit, less room for the request's own header.
  const long bytes = units * 4 - 1024;
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

bool ClipboardSelectionOwner::handle(const XEvent& event) {
  if (event.type == SelectionClear) {
    if (event.xselectionclear.window == window_ && event.xselectionclear.selection == intern(display_, "CLIPBOARD")) {
      owned_ = false;
    }
    return true;
  }
  if (event.type == SelectionRequest) {
    answer(event.xselectionrequest);
    return true;
  }
  return false;
}

bool ClipboardSelectionOwner::writeReply(Window requestor, Atom property, Atom target) {
  const std::string targetName = atomName(display_, target);
  if (targetName == "TARGETS") {
    // Xlib takes format 32 data as an array of longs, even where a long has 64 bits; Atom has that
    // width.
    std::vector<Atom> atoms{intern(display_, "TARGETS"), intern(display_, "TIMESTAMP")};
    for (const std::string& name : offeredTargets(contents_)) atoms.push_back(intern(display_, name.c_str()));
    XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    return true;
  }
  if (targetName == "TIMESTAMP") {
    const long stamp = static_cast<long>(ownershipTime_);
    XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&stamp), 1);
    return true;
  }
  const std::optional<TargetReply> reply = replyForTarget(contents_, targetName);
  // Returning false leaves the property unwritten, which answer reports as a refusal.
  if (!reply || reply->bytes.size() > maxReplyBytes()) return false;
  XChangeProperty(display_, requestor, property, intern(display_, reply->type.c_str()), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(reply->bytes.data()), static_cast<int>(reply->bytes.size()));
  return true;
}

void ClipboardSelectionOwner::answer(const XSelectionRequestEvent& request) {
  XSelectionEvent notify{};
  notify.type = SelectionNotify;
  notify.display = request.display;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.time = request.time;
  // None tells the requestor it was refused; it is replaced only after writeReply succeeds, and
  // the notification goes out either way so the requestor is not left waiting.
  notify.property = None;
  const bool ours = owned_ && request.owner == window_ && request.selection == intern(display_, "CLIPBOARD");
  // Requests made before we took the selection are not ours to answer.
  const bool inTime = request.time == CurrentTime || ownershipTime_ == CurrentTime || request.time >= ownershipTime_;
  if (ours && inTime) {
    // Clients that predate ICCCM 2 leave the property None: use the target.
    const Atom property = request.property != None ? request.property : request.target;
    if (writeReply(request.requestor, property, request.target)) notify.property = property;
  }
  XEvent event{};
  event.xselection = notify;
  // With an empty event mask the event goes to the client that created the requestor window.
  XSendEvent(display_, request.requestor, False, NoEventMask, &event);
  XFlush(display_);
}

}  // namespace caretaker::platform::linux_desktop
