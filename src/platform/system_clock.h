#pragma once

#include "platform/clock.h"

namespace caretaker::platform {

// The real monotonic clock; pauses block the calling thread.
class SystemClock : public Clock {
 public:
  std::int64_t nowNanoseconds() override;
  void sleep(double seconds) override;
};

}  // namespace caretaker::platform
