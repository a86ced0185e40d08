#pragma once

// Owning the CLIPBOARD selection with a window of our own and answering
// other clients' requests for it. Internal to the X11 clipboard files; it
// speaks Xlib, so only their .cc files include it.

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>

#include "platform/linux/clipboard_contents.h"

namespace caretaker::platform::linux_desktop {

class ClipboardSelectionOwner {
 public:
  // Creates the unmapped window that owns the selection and receives
  // replies. The display must outlive this object.
  explicit ClipboardSelectionOwner(Display* display);
  ~ClipboardSelectionOwner();
  ClipboardSelectionOwner(const ClipboardSelectionOwner&) = delete;
  ClipboardSelectionOwner& operator=(const ClipboardSelectionOwner&) = delete;

  // Takes CLIPBOARD with a server timestamp; whether the server confirms it.
  bool takeOwnership();
  // Whether this window still owns CLIPBOARD, as far as events have told.
  bool owns() const { return owned_; }
  // Whether the server says this window owns CLIPBOARD now.
  bool ownsOnServer();

  ClipboardContents& contents() { return contents_; }
  Window window() const { return window_; }
  Time ownershipTime() const { return ownershipTime_; }
  Display* display() const { return display_; }

  // Answers a SelectionRequest or notes a SelectionClear; false for other
  // events.
  bool handle(const XEvent& event);

  // The largest reply sent in one piece; larger texts are refused, since
  // replies are not sent incrementally.
  std::size_t maxReplyBytes() const;

  // A server timestamp: the time of a zero-length property append on the
  // window, waited for up to `timeoutMs`.
  std::optional<Time> serverTime(int timeoutMs);

 private:
  void answer(const XSelectionRequestEvent& request);
  bool writeReply(Window requestor, Atom property, Atom target);

  Display* display_;
  Window window_ = 0;
  bool owned_ = false;
  Time ownershipTime_ = CurrentTime;
  ClipboardContents contents_;
};

// Waits up to `timeoutMs` for the next event on the display; false on
// timeout or a dead connection.
bool waitForEvent(Display* display, int timeoutMs);

}  // namespace caretaker::platform::linux_desktop
