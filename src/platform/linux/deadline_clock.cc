/*
 * Lets typing lengthen the run's deadline by each pause plus the character's own capped work.
 */
#include "platform/linux/deadline_clock.h"

#include <algorithm>

namespace caretaker::platform::linux_desktop {

void DeadlineClock::pauseAfterCharacter(double seconds) {
  const auto now = RunDeadline::Clock::now();
  // The first character's work began before the first call: it gets the
  // whole allowance.
  const std::chrono::nanoseconds work =
      lastPauseEnd_ ? std::min<std::chrono::nanoseconds>(now - *lastPauseEnd_, kTypedCharacterAllowance)
                    : std::chrono::nanoseconds(kTypedCharacterAllowance);
  const auto pause = seconds > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::duration<double>(seconds))
                                 : std::chrono::nanoseconds(0);
  // Extended before sleeping, so the deadline cannot pass during the pause itself. With 400 ms of
  // work and a 0.05 s pause, it moves by 250 + 50 = 300 ms.
  deadline_.extend(pause + work);
  if (seconds > 0) sleep(seconds);
  lastPauseEnd_ = RunDeadline::Clock::now();
}

}  // namespace caretaker::platform::linux_desktop
