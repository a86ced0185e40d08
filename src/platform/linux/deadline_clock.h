#pragma once

#include <chrono>

#include "platform/linux/run_deadline.h"
#include "platform/system_clock.h"

namespace caretaker::platform::linux_desktop {

// What one typed character may take on top of its pause: the checks before
// it (secure input, Escape, the focused application and window) and its key
// events. A long text is work the caller asked for; the run's time grows
// with it, so that typing on a live desktop is never cut short by the run's
// own bound, while a desktop that stops answering still ends the run soon.
inline constexpr std::chrono::milliseconds kTypedCharacterAllowance{25};

// The real clock of a run with a deadline: typing's pauses, which the caller
// asks for, move the deadline instead of using up the run's time.
class DeadlineClock : public SystemClock {
 public:
  explicit DeadlineClock(RunDeadline& deadline) : deadline_(deadline) {}
  void pauseAfterCharacter(double seconds) override;

 private:
  RunDeadline& deadline_;
};

}  // namespace caretaker::platform::linux_desktop
