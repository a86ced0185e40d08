#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace caretaker::platform::linux_desktop {

// How long one run may spend waiting on the desktop: its connections, bus
// calls, X round trips and clipboard reads together. What is left of the 2 s
// a run answers within goes to starting the process and writing the answer.
inline constexpr std::chrono::milliseconds kRunBudget{1500};

// The time one run may still spend on the desktop. Every wait of the run
// (a bus call, an X round trip, a clipboard read) asks it how long it may
// wait, so that a desktop that stops answering costs the run its budget
// once instead of once per call. Safe to read from other threads.
class RunDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  // A deadline `budget` from now.
  explicit RunDeadline(std::chrono::milliseconds budget);

  // Starts the clock again from now. Until the process's run deadline is
  // started (runDeadline()), every wait counts as the first of a run.
  void start();
  // The moment the run's time is up; later when extend() was called.
  Clock::time_point deadline() const;
  // Time left, never below zero.
  std::chrono::milliseconds remaining() const;
  // Whether no time is left.
  bool expired() const { return remaining().count() == 0; }
  // The wait a call may take: `limitMs`, or less when less is left; at most
  // what is left, never below zero. A negative limit means "no limit of
  // the call's own".
  int waitMs(int limitMs = -1) const;
  // Adds time the caller asked the run to spend (typing's pauses between
  // characters), so that asked-for pauses never eat into the budget.
  void extend(std::chrono::nanoseconds asked);

 private:
  struct Unstarted {};
  RunDeadline(std::chrono::milliseconds budget, Unstarted);
  friend RunDeadline& runDeadline();

  // Clock::time_point in nanoseconds since the clock's epoch; 0 before the
  // start.
  std::atomic<std::int64_t> startNanoseconds_{0};
  std::atomic<std::int64_t> budgetNanoseconds_{0};
};

// The deadline of this process's run: the desktop platform starts it before
// it connects to anything. Not started (in tests of the services), it grants
// every wait a whole budget.
RunDeadline& runDeadline();

}  // namespace caretaker::platform::linux_desktop
