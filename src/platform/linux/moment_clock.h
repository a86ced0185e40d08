#pragma once

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/deadline_clock.h"
#include "platform/linux/run_deadline.h"

namespace caretaker::platform::linux_desktop {

// The run's clock on a Linux desktop (with the run's deadline). Whoever
// pauses the run waits for the desktop to change: the answers the
// accessibility side kept for the moment before the pause are not used after
// it (see AtspiAccessibility::MomentReads). Typing's pauses come here too.
class MomentClock : public DeadlineClock {
 public:
  MomentClock(AtspiAccessibility& accessibility, RunDeadline& deadline)
      : DeadlineClock(deadline), accessibility_(accessibility) {}
  void sleep(double seconds) override {
    DeadlineClock::sleep(seconds);
    accessibility_.forgetMomentReads();
  }

 private:
  AtspiAccessibility& accessibility_;
};

}  // namespace caretaker::platform::linux_desktop
