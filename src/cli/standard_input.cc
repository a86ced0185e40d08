#include "cli/standard_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "run/helper_error.h"

namespace caretaker::cli {

BoundedInput readBounded(int fd, std::size_t limit, int waitMs) {
  using Clock = std::chrono::steady_clock;
  const auto giveUpAt = Clock::now() + std::chrono::milliseconds(waitMs);
  BoundedInput input;
  char buffer[1 << 16];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left > 0 ? left : 0));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      input.problem = "Payload on standard input did not end within " + std::to_string(waitMs) + " ms.";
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
      readBounded(STDIN_FILENO, kLargestStandardInputPayload, kStandardInputWaitMs));
  return [input]() -> std::string {
    if (input->problem) throw run::HelperError::invalidJSON(*input->problem);
    return std::move(input->bytes);
  };
}

}  // namespace caretaker::cli
