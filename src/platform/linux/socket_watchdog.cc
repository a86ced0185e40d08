#include "platform/linux/socket_watchdog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux/run_deadline.h"

namespace caretaker::platform::linux_desktop {

SocketWatchdog::SocketWatchdog(int socket, std::chrono::milliseconds limit) {
  if (socket < 0) return;
  thread_ = std::thread([this, socket, limit] {
    std::unique_lock lock(mutex_);
    if (disarmed_.wait_for(lock, limit, [this] { return done_; })) return;
    fired_ = true;
    ::shutdown(socket, SHUT_RDWR);
  });
}

SocketWatchdog::SocketWatchdog(int socket, const RunDeadline& deadline) {
  if (socket < 0) return;
  ownSocket_ = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
  if (ownSocket_ < 0) return;
  thread_ = std::thread([this, &deadline] {
    std::unique_lock lock(mutex_);
    // An extended deadline is seen when the earlier one passes.
    for (auto until = deadline.deadline(); !done_; until = deadline.deadline()) {
      if (disarmed_.wait_until(lock, until, [this] { return done_; })) return;
      if (RunDeadline::Clock::now() < deadline.deadline()) continue;
      fired_ = true;
      ::shutdown(ownSocket_, SHUT_RDWR);
      return;
    }
  });
}

SocketWatchdog::~SocketWatchdog() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  disarmed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (ownSocket_ >= 0) ::close(ownSocket_);
}

bool SocketWatchdog::fired() {
  std::lock_guard lock(mutex_);
  return fired_;
}

}  // namespace caretaker::platform::linux_desktop
