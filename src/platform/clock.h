#pragma once

#include <cstdint>

namespace caretaker::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds.
  virtual std::int64_t nowNanoseconds() = 0;
  // Blocks the calling thread for a number of seconds.
  virtual void sleep(double seconds) = 0;
};

}  // namespace caretaker::platform
