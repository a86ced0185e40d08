#include "platform/linux/deadline_clock.h"

namespace caretaker::platform::linux_desktop {

void DeadlineClock::pauseAfterCharacter(double seconds) {
  const auto pause = seconds > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::duration<double>(seconds))
                                 : std::chrono::nanoseconds(0);
  deadline_.extend(pause + kTypedCharacterAllowance);
  if (seconds > 0) sleep(seconds);
}

}  // namespace caretaker::platform::linux_desktop
