#include "platform/linux/secure_input_check.h"

namespace caretaker::platform::linux_desktop {
namespace {

// Reads of the focus repeated while presses keep coming during them.
constexpr int kFocusReadAttempts = 3;
// How long a toolkit may take to show its new focus, and how often it is
// read meanwhile.
constexpr int kFocusGapLimitMs = 100;
constexpr int kFocusGapPauseMs = 2;

}  // namespace

FocusReading SecureInputCheck::settledFocus() {
  FocusReading reading = probes_.readFocus ? probes_.readFocus() : FocusReading{};
  if (reading.kind != FocusReading::Kind::noFocusedElement) return reading;
  const bool shownBefore = focusShownBy_ == reading.pid;
  if (!shownBefore && waitedWithoutFocus_) return reading;
  waitedWithoutFocus_ = waitedWithoutFocus_ || !shownBefore;
  for (int waited = 0; waited < kFocusGapLimitMs && reading.kind == FocusReading::Kind::noFocusedElement;
       waited += kFocusGapPauseMs) {
    if (probes_.pauseMs) probes_.pauseMs(kFocusGapPauseMs);
    reading = probes_.readFocus();
  }
  return reading;
}

bool SecureInputCheck::secureInputOn() {
  for (int attempt = 0; attempt < kFocusReadAttempts; ++attempt) {
    const bool watching = probes_.markPresses && probes_.markPresses();
    const ClientSync sync = probes_.syncFront ? probes_.syncFront() : ClientSync::unsupported;
    if (probes_.keyboardGrabbedElsewhere && probes_.keyboardGrabbedElsewhere()) return true;
    if (sync == ClientSync::unanswered) return true;

    const FocusReading focus = settledFocus();
    if (focus.kind == FocusReading::Kind::element) focusShownBy_ = focus.pid;
    if (focus.kind == FocusReading::Kind::element && focus.passwordField) return true;
    // It showed its focused element before: the focus is somewhere it does
    // not show.
    if (focus.kind == FocusReading::Kind::noFocusedElement && focusShownBy_ == focus.pid) return true;

    // Nothing more is known of a client that does not catch up.
    if (sync != ClientSync::confirmed || !watching) return false;
    if (probes_.quietSinceMark()) return false;
  }
  return true;
}

}  // namespace caretaker::platform::linux_desktop
