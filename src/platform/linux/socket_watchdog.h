#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace caretaker::platform::linux_desktop {

// Shuts a socket down when it is not disarmed in time. libdbus waits for a
// bus's authentication with no time limit; a bus daemon that never answers
// would hold the run forever. Shutting the socket down ends the wait with a
// disconnect, which the caller sees as a failed connection.
class SocketWatchdog {
 public:
  SocketWatchdog(int socket, std::chrono::milliseconds limit);
  // Disarms the watchdog (when it has not fired) and waits for its thread.
  ~SocketWatchdog();
  SocketWatchdog(const SocketWatchdog&) = delete;
  SocketWatchdog& operator=(const SocketWatchdog&) = delete;

  // Whether the limit passed and the socket was shut down.
  bool fired();

 private:
  std::mutex mutex_;
  std::condition_variable disarmed_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace caretaker::platform::linux_desktop
