/*
 * Keeps the run's time limit as a start and a budget in two atomics, from which deadline,
 * remaining and waitMs are computed afresh on each call, so an extension shows in the next one.
 */
#include "platform/linux/run_deadline.h"

#include <algorithm>
#include <limits>

namespace caretaker::platform::linux_desktop {
namespace {

std::int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(RunDeadline::Clock::now().time_since_epoch()).count();
}

}  // namespace

RunDeadline::RunDeadline(std::chrono::milliseconds budget, Unstarted)
    : budgetNanoseconds_(std::chrono::duration_cast<std::chrono::nanoseconds>(budget).count()) {}

RunDeadline::RunDeadline(std::chrono::milliseconds budget) : RunDeadline(budget, Unstarted{}) { start(); }

// Zero is reserved for "not started", so the stored start is at least 1.
void RunDeadline::start() { startNanoseconds_.store(std::max<std::int64_t>(nowNanoseconds(), 1)); }

RunDeadline::Clock::time_point RunDeadline::deadline() const {
  const std::int64_t started = startNanoseconds_.load();
  // Before the start, the deadline moves along with the present, leaving the whole budget.
  const std::int64_t from = started != 0 ? started : nowNanoseconds();
  return Clock::time_point(std::chrono::nanoseconds(from + budgetNanoseconds_.load()));
}

std::chrono::milliseconds RunDeadline::remaining() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline() - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

int RunDeadline::waitMs(int limitMs) const {
  // Capped before the cast so a huge budget cannot overflow int. With 1200 ms left, a limit of 500
  // gives 500 and -1 gives 1200.
  const auto left = std::min<std::int64_t>(remaining().count(), std::numeric_limits<int>::max());
  const int leftMs = static_cast<int>(left);
  return limitMs < 0 ? leftMs : std::min(limitMs, leftMs);
}

void RunDeadline::extend(std::chrono::nanoseconds asked) {
  if (asked.count() > 0) budgetNanoseconds_.fetch_add(asked.count());
}

RunDeadline& runDeadline() {
  static RunDeadline deadline(kRunBudget, RunDeadline::Unstarted{});
  return deadline;
}

}  // namespace caretaker::platform::linux_desktop
