#pragma once

#include <chrono>
#include <optional>

#include "platform/linux/run_deadline.h"
#include "platform/system_clock.h"

namespace caretaker::platform::linux_desktop {

// The most one typed character's own work (the checks before it: secure
// input, Escape, the focused application and window; its key events) may
// add to the run's time. A long text is work the caller asked for: on a live
// desktop each character costs 1-10 ms on X11 and up to about 120 ms on a
// loaded Wayland session (the keymap goes to the compositor), and typing is
// never cut short by the run's own bound; a character whose checks wait on
// an application that stopped adds no more than this, so the run still ends
// soon after.
inline constexpr std::chrono::milliseconds kTypedCharacterAllowance{250};

// The real clock of a run with a deadline: typing's pauses, which the caller
// asks for, and each character's work up to kTypedCharacterAllowance move
// the deadline instead of using up the run's time.
class DeadlineClock : public SystemClock {
 public:
  explicit DeadlineClock(RunDeadline& deadline) : deadline_(deadline) {}
  void pauseAfterCharacter(double seconds) override;

 private:
  RunDeadline& deadline_;
  // When the last pause ended: the next character's work starts there.
  std::optional<RunDeadline::Clock::time_point> lastPauseEnd_;
};

}  // namespace caretaker::platform::linux_desktop
