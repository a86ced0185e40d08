#include "platform/linux/socket_watchdog.h"

#include <sys/socket.h>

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

SocketWatchdog::~SocketWatchdog() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  disarmed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SocketWatchdog::fired() {
  std::lock_guard lock(mutex_);
  return fired_;
}

}  // namespace caretaker::platform::linux_desktop
