#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace caretaker::cli {

// The most a payload on standard input may hold: a dictated phrase is a few
// hundred bytes, a replaced document a few megabytes.
inline constexpr std::size_t kLargestStandardInputPayload = std::size_t{64} << 20;
// How long the caller may pause while sending it (the pipe held open and
// silent), and how long the whole payload may take to arrive: a large
// payload on a loaded machine takes seconds.
inline constexpr int kStandardInputIdleMs = 1000;
inline constexpr int kStandardInputWaitMs = 10000;

// What a bounded read of a descriptor gave: its bytes up to end of file, or
// the reason the read stopped before it.
struct BoundedInput {
  std::string bytes;
  std::optional<std::string> problem;
};

// Reads `fd` to end of file, giving up past `limit` bytes, once nothing has
// arrived for `idleMs`, or once `waitMs` has gone by without the end: a
// caller that never closes standard input, or sends without end, still gets
// its answer.
BoundedInput readBounded(int fd, std::size_t limit, int idleMs, int waitMs);

// For "--payload-stdin", reads standard input now (before the run's time on
// the desktop starts, so that a caller slow to send does not eat it) and
// returns what the run's payload intake calls for it: the bytes, or an
// invalid payload when the read stopped early. Without "--payload-stdin"
// nothing is read, and the reader gives the empty text.
std::function<std::string()> takeStandardInputPayload(const std::vector<std::string>& arguments);

}  // namespace caretaker::cli
