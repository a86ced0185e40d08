#include "platform/system_clock.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace caretaker::platform {

std::int64_t SystemClock::nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::sleep(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace caretaker::platform
