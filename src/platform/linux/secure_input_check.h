#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/linux/focus_reading.h"
#include "platform/linux/x11_client_sync.h"

namespace caretaker::platform::linux_desktop {

// The platform reads the decision below is made of; all are called on the
// calling thread and each may block for a bounded time.
struct SecureInputProbes {
  // Whether another client holds the keyboard grab.
  std::function<bool()> keyboardGrabbedElsewhere;
  // Waits until the front client has handled its events (empty: no waiting).
  std::function<ClientSync()> syncFront;
  // The front application's focus, as its accessible tree shows it now.
  std::function<FocusReading()> readFocus;
  // Starts watching for key and button presses; false when none can be
  // watched. Empty: no watching.
  std::function<bool()> markPresses;
  // Whether no press came since the last mark.
  std::function<bool()> quietSinceMark;
  // Sleeps for a number of milliseconds.
  std::function<void(int)> pauseMs;
};

// Whether keys must not go to the front application now: another client
// holds the keyboard grab, or the focused element is a password field, or the
// focus cannot be known.
//
// The focus is read only once the front client has caught up with the keys
// delivered to it. A toolkit may show its new focus a moment after it moved
// it (GTK 3 marks the focused accessible from an idle callback), with no
// focused element in between: that gap is waited out, briefly. A press that
// comes while the focus is read may move it after the read, so the read is
// repeated until no press came during it.
//
// The focus counts as unknown (so secure) when the front client takes pings
// but did not answer in time, when an application whose focused element was
// read earlier in this run shows none and keeps showing none, and when
// presses keep coming during every read. An application that never shows a
// focused element, or whose client does not take pings, is read as it is.
class SecureInputCheck {
 public:
  explicit SecureInputCheck(SecureInputProbes probes) : probes_(std::move(probes)) {}

  bool secureInputOn();

 private:
  FocusReading settledFocus();

  SecureInputProbes probes_;
  // The applications whose focused element was read in this run, by pid.
  std::optional<std::int32_t> focusShownBy_;
  // Whether a gap was already waited out for an application that showed no
  // focus before: an application that never shows one costs the wait once.
  bool waitedWithoutFocus_ = false;
};

}  // namespace caretaker::platform::linux_desktop
