#pragma once

#include <cstdint>

#include "platform/macos/mach_clock.h"
#include "platform/macos/sdk/accessibility.h"

namespace caretaker::platform::macos {

// How long one accessibility call may wait for the application to answer.
// The platform's default is several seconds, and one command makes up to a
// few hundred calls.
inline constexpr float kMessagingTimeoutSeconds = 1.0f;

// Watches the calls that need an answer from another application. A call
// that runs into the messaging timeout means the application stopped
// answering: each later call would wait as long again, so from then on every
// such call fails at once, and the run ends in bounded time with what it has.
class ApplicationResponsiveness {
 public:
  // Makes the call, unless an application already stopped answering in this
  // run (then it fails at once with kAXErrorCannotComplete).
  template <typename Call>
  AXError message(Call&& call) {
    if (stoppedAnswering_) {
      unanswered_ = true;
      return kAXErrorCannotComplete;
    }
    const std::int64_t start = clock_.nowNanoseconds();
    const AXError result = call();
    if (result == kAXErrorCannotComplete) unanswered_ = true;
    if (result == kAXErrorCannotComplete &&
        static_cast<double>(clock_.nowNanoseconds() - start) >= kTimedOutShare * kMessagingTimeoutSeconds * 1e9) {
      stoppedAnswering_ = true;
    }
    return result;
  }
  // Whether a call of this run could not complete: the application did not
  // answer it, whether or not it stopped answering altogether.
  bool wentUnanswered() const { return unanswered_; }

 private:
  // A call that failed after this share of the timeout ran into it.
  static constexpr double kTimedOutShare = 0.9;

  MachClock clock_;
  bool stoppedAnswering_ = false;
  bool unanswered_ = false;
};

}  // namespace caretaker::platform::macos
