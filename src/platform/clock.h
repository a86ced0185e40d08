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
  // Typing's pause after one character, as the caller asked for it (0 for
  // none): a backend that bounds the time of its run lengthens the run by
  // the pause and the character's own work here. Sleeps when above 0.
  virtual void pauseAfterCharacter(double seconds) {
    if (seconds > 0) sleep(seconds);
  }
};

}  // namespace caretaker::platform
