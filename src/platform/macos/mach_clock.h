#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace caretaker::platform::macos {

// Mach absolute time: monotonic, and pauses wait until a deadline on the
// same clock, so that a pause is never cut short by a signal.
class MachClock : public Clock {
 public:
  MachClock();
  std::int64_t nowNanoseconds() override;
  void sleep(double seconds) override;

 private:
  std::uint64_t ticksFromNanoseconds(std::uint64_t nanoseconds) const;
  std::uint64_t nanosecondsFromTicks(std::uint64_t ticks) const;

  std::uint32_t numer_ = 1;
  std::uint32_t denom_ = 1;
};

}  // namespace caretaker::platform::macos
