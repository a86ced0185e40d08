#pragma once

#include <chrono>

namespace caretaker::platform::linux_desktop {

class RunDeadline;

// Shuts a socket down when it is not disarmed in time. libdbus waits for a
// bus's authentication with no time limit; a bus daemon that never answers
// would hold the run forever. Shutting the socket down ends the wait with a
// disconnect, which the caller sees as a failed connection. One thread of
// the process watches every armed socket; it starts with the first.
class SocketWatchdog {
 public:
  SocketWatchdog(int socket, std::chrono::milliseconds limit);
  // Shuts the socket down when the run's deadline passes, following the
  // deadline as it is extended. `deadline` must outlive the watchdog.
  SocketWatchdog(int socket, const RunDeadline& deadline);
  // Disarms the watchdog (when it has not fired). Each watch keeps a
  // descriptor of its own on the socket, so the owner may close its
  // descriptor before the watchdog ends.
  ~SocketWatchdog();
  SocketWatchdog(const SocketWatchdog&) = delete;
  SocketWatchdog& operator=(const SocketWatchdog&) = delete;

  // Whether the limit passed and the socket was shut down.
  bool fired();

  struct Watch;

 private:
  Watch* watch_ = nullptr;
};

}  // namespace caretaker::platform::linux_desktop
