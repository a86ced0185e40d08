#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace caretaker::platform::linux_desktop {

class RunDeadline;

// Shuts a socket down when it is not disarmed in time. libdbus waits for a
// bus's authentication with no time limit; a bus daemon that never answers
// would hold the run forever. Shutting the socket down ends the wait with a
// disconnect, which the caller sees as a failed connection.
class SocketWatchdog {
 public:
  SocketWatchdog(int socket, std::chrono::milliseconds limit);
  // Shuts the socket down when the run's deadline passes, following the
  // deadline as it is extended. It keeps a descriptor of its own on the
  // socket, so the owner may close its descriptor before the watchdog ends.
  SocketWatchdog(int socket, const RunDeadline& deadline);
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
  int ownSocket_ = -1;
  std::thread thread_;
};

}  // namespace caretaker::platform::linux_desktop
