#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/system_clock.h"

namespace caretaker::platform::linux_desktop {

// The run's clock on a Linux desktop. Whoever pauses the run waits for the
// desktop to change: the answers the accessibility side kept for the moment
// before the pause are not used after it (see AtspiAccessibility::MomentReads).
class MomentClock : public Clock {
 public:
  explicit MomentClock(AtspiAccessibility& accessibility) : accessibility_(accessibility) {}
  std::int64_t nowNanoseconds() override { return clock_.nowNanoseconds(); }
  void sleep(double seconds) override {
    clock_.sleep(seconds);
    accessibility_.forgetMomentReads();
  }

 private:
  AtspiAccessibility& accessibility_;
  SystemClock clock_;
};

}  // namespace caretaker::platform::linux_desktop
