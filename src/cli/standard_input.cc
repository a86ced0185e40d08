#include "cli/standard_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "run/helper_error.h"

namespace caretaker::cli {

BoundedInput readBounded(int fd, std::size_t limit, int idleMs, int waitMs) {
  using Clock = std::chrono::steady_clock;
  const auto giveUpAt = Clock::now() + std::chrono::milliseconds(waitMs);
  BoundedInput input;
  char buffer[1 << 16];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 0, idleMs)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      input.bytes.clear();
      input.problem = "Payload on standard input did not end in time.";
      return input;
    }
    // An error or a hang-up still lets read() tell the end or the failure.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return input;
    if (input.bytes.size() + static_cast<std::size_t>(n) > limit) {
      input.bytes.clear();
      input.problem = "Payload on standard input is larger than " + std::to_string(limit >> 20) + " MiB.";
      return input;
    }
    input.bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::function<std::string()> takeStandardInputPayload(const std::vector<std::string>& arguments) {
  if (arguments.size() < 3 || arguments[2] != "--payload-stdin") return [] { return std::string(); };
  auto input = std::make_shared<BoundedInput>(
      readBounded(STDIN_FILENO, kLargestStandardInputPayload, kStandardInputIdleMs, kStandardInputWaitMs));
  return [input]() -> std::string {
    if (input->problem) throw run::HelperError::invalidJSON(*input->problem);
    return std::move(input->bytes);
  };
}

}  // namespace caretaker::cli
