#include "platform/macos/mach_clock.h"

#include <cmath>

#include "platform/macos/sdk/mach_time.h"

namespace caretaker::platform::macos {
namespace {

// a * b / c without overflowing for the values a clock sees (c is small).
std::uint64_t scale(std::uint64_t a, std::uint32_t b, std::uint32_t c) {
  return a / c * b + a % c * b / c;
}

}  // namespace

MachClock::MachClock() {
  mach_timebase_info_data_t timebase{1, 1};
  if (mach_timebase_info(&timebase) == KERN_SUCCESS && timebase.numer != 0 && timebase.denom != 0) {
    numer_ = timebase.numer;
    denom_ = timebase.denom;
  }
}

std::uint64_t MachClock::ticksFromNanoseconds(std::uint64_t nanoseconds) const {
  return scale(nanoseconds, denom_, numer_);
}

std::uint64_t MachClock::nanosecondsFromTicks(std::uint64_t ticks) const { return scale(ticks, numer_, denom_); }

std::int64_t MachClock::nowNanoseconds() {
  return static_cast<std::int64_t>(nanosecondsFromTicks(mach_absolute_time()));
}

void MachClock::sleep(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  // Pauses are fractions of a second; an hour bounds a nonsensical one.
  const double bounded = std::fmin(seconds, 3600.0);
  const auto nanoseconds = static_cast<std::uint64_t>(std::llround(bounded * 1e9));
  const std::uint64_t deadline = mach_absolute_time() + ticksFromNanoseconds(nanoseconds);
  while (mach_absolute_time() < deadline) mach_wait_until(deadline);
}

}  // namespace caretaker::platform::macos
