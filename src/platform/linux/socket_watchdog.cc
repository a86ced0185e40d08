#include "platform/linux/socket_watchdog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "platform/linux/run_deadline.h"

namespace caretaker::platform::linux_desktop {

// One thread watches every armed socket of the process: a thread per
// connection would cost each run a thread's start and end per connection,
// where a run that goes well never needs any of them to act.
struct SocketWatchdog::Watch {
  int ownSocket = -1;  // a descriptor of the watch's own on the socket
  RunDeadline::Clock::time_point until{};
  const RunDeadline* following = nullptr;  // when it follows the run's deadline
  bool fired = false;

  RunDeadline::Clock::time_point due() const { return following ? following->deadline() : until; }
};

namespace {

class Watcher {
 public:
  using Watch = SocketWatchdog::Watch;

  Watch* arm(int socket, RunDeadline::Clock::time_point until, const RunDeadline* following) {
    const int own = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    std::lock_guard lock(mutex_);
    Watch& watch = watches_.emplace_back();
    watch.ownSocket = own;
    watch.until = until;
    watch.following = following;
    if (!started_) {
      started_ = true;
      // It waits for the rest of the process's life; nothing is left to it
      // when the process ends.
      std::thread([this] { run(); }).detach();
    } else {
      changed_.notify_one();
    }
    return &watch;
  }

  void disarm(Watch* watch) {
    std::lock_guard lock(mutex_);
    ::close(watch->ownSocket);
    watches_.remove_if([watch](const Watch& w) { return &w == watch; });
  }

  bool fired(const Watch* watch) {
    std::lock_guard lock(mutex_);
    return watch->fired;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // A deadline that was extended is seen when the earlier one passes.
      const auto now = RunDeadline::Clock::now();
      bool any = false;
      RunDeadline::Clock::time_point next = RunDeadline::Clock::time_point::max();
      for (Watch& watch : watches_) {
        if (watch.fired) continue;
        const auto due = watch.due();
        if (due <= now) {
          watch.fired = true;
          ::shutdown(watch.ownSocket, SHUT_RDWR);
          continue;
        }
        any = true;
        if (due < next) next = due;
      }
      if (any) {
        changed_.wait_until(lock, next);
      } else {
        changed_.wait(lock);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Watch> watches_;  // stable addresses
  bool started_ = false;
};

// Never destroyed: its thread may still wait on it while the process ends.
Watcher& watcher() {
  static Watcher* const instance = new Watcher;
  return *instance;
}

}  // namespace

SocketWatchdog::SocketWatchdog(int socket, std::chrono::milliseconds limit) {
  if (socket < 0) return;
  watch_ = watcher().arm(socket, RunDeadline::Clock::now() + limit, nullptr);
}

SocketWatchdog::SocketWatchdog(int socket, const RunDeadline& deadline) {
  if (socket < 0) return;
  watch_ = watcher().arm(socket, {}, &deadline);
}

SocketWatchdog::~SocketWatchdog() {
  if (watch_) watcher().disarm(watch_);
}

bool SocketWatchdog::fired() { return watch_ && watcher().fired(watch_); }

}  // namespace caretaker::platform::linux_desktop
