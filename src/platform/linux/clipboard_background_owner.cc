#include "platform/linux/clipboard_background_owner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/linux/clipboard_selection_owner.h"
#include "platform/linux/run_deadline.h"
#include "platform/linux/x11_display.h"

extern char** environ;

namespace caretaker::platform::linux_desktop {
namespace {

// The name the background owner runs under, and the descriptor its
// contents arrive on. Nothing else starts the program this way.
constexpr std::string_view kOwnerName = "caretaker-clipboard-owner";
constexpr int kContentsFd = 3;

// The caller of the helper waits for the response line; the hand-over must
// not hold it up for long, even for a large text.
constexpr int kHandOverWaitMs = 2000;
constexpr int kHandOverFloorMs = 250;
// The dictated text is confidential: it is served for this long after the
// write and no longer, however often it is read.
constexpr int kLifetimeMs = 60 * 60 * 1000;

std::int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

int remainingMs(std::int64_t deadline) {
  const std::int64_t left = deadline - nowMs();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Writes all of `bytes` to a non-blocking socket before the deadline.
bool writeAll(int fd, std::string_view bytes, std::int64_t deadline) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    pollfd ready{fd, POLLOUT, 0};
    const int wait = remainingMs(deadline);
    if (wait == 0 || poll(&ready, 1, wait) <= 0) return false;
  }
  return true;
}

bool readExact(int fd, char* to, std::size_t n, std::int64_t deadline) {
  while (n > 0) {
    const ssize_t got = read(fd, to, n);
    if (got > 0) {
      to += got;
      n -= static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) return false;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    pollfd ready{fd, POLLIN, 0};
    const int wait = remainingMs(deadline);
    if (wait == 0 || poll(&ready, 1, wait) <= 0) return false;
  }
  return true;
}

[[noreturn]] void startOwnerImage(int contentsFd) {
  setsid();
  // The caller reads the helper's stdout to its end: nothing of it may stay
  // open in the owner.
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  if (dup2(contentsFd, kContentsFd) != kContentsFd) _exit(0);
  // Every other descriptor goes, the parent's X and D-Bus connections too.
  for (int fd = kContentsFd + 1; fd < 1024; ++fd) close(fd);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* const argv[] = {const_cast<char*>(kOwnerName.data()), nullptr};
  // A fresh image: the run's command line (which may carry the text) and
  // its heap are gone; the environment carries no text.
  execve("/proc/self/exe", argv, environ);
  _exit(0);
}

[[noreturn]] void serve(int fd) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  const std::int64_t started = nowMs();
  const std::int64_t deadline = started + kLifetimeMs;
  // The connection must be made within the hand-over's wait; the parent
  // gives up on this process after it.
  const RunDeadline connectBy(std::chrono::milliseconds{kHandOverWaitMs});
  std::unique_ptr<X11Display> display = openX11Display(connectBy);
  if (!display) _exit(0);
  // A server that stops reading would hold a flush of a reply forever: the
  // connection is shut down when the lifetime ends, whatever it is doing.
  const RunDeadline lifetime(std::chrono::milliseconds{kLifetimeMs});
  display->shutDownAt(lifetime);
  ClipboardSelectionOwner owner(display->get());
  const std::int64_t readDeadline = started + kHandOverWaitMs;
  std::optional<ClipboardContents> contents = readFramedClipboardContents(
      [fd, readDeadline](char* to, std::size_t n) { return readExact(fd, to, n, readDeadline); },
      owner.maxReplyBytes());
  if (!contents || !contents->utf8Text) _exit(0);
  owner.contents() = std::move(*contents);
  if (!owner.takeOwnership()) _exit(0);
  const char ready = '1';
  if (send(fd, &ready, 1, MSG_NOSIGNAL) < 0) {
    // The parent gave up waiting and is ending this process.
  }
  close(fd);

  while (owner.owns()) {
    const int wait = remainingMs(deadline);
    if (wait == 0 || !waitForEvent(display->get(), wait)) break;
    while (XPending(display->get()) > 0) {
      XEvent event;
      XNextEvent(display->get(), &event);
      owner.handle(event);
    }
  }
  _exit(0);
}

}  // namespace

bool serveSelectionInBackground(const ClipboardContents& contents) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  const std::string wire = frameClipboardContents(contents);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    startOwnerImage(fds[1]);
  }
  close(fds[1]);
  const int fd = fds[0];
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // What is left of the run, but at least the time a fresh owner needs on a
  // loaded machine: the run's answer already says the text is on the
  // clipboard, so the hand-over is not cut short below that.
  const std::int64_t deadline = nowMs() + std::max(runDeadline().waitMs(kHandOverWaitMs), kHandOverFloorMs);
  bool owned = false;
  if (writeAll(fd, wire, deadline)) {
    shutdown(fd, SHUT_WR);
    char byte = 0;
    owned = readExact(fd, &byte, 1, deadline);
  }
  close(fd);
  if (!owned) {
    // An owner that did not confirm in time is not left behind with the text.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return owned;
}

bool serveClipboardIfOwnerLaunch(int argc, const char* const* argv) {
  if (argc != 1 || !argv[0] || std::string_view(argv[0]) != kOwnerName) return false;
  struct stat info {};
  if (fstat(kContentsFd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  serve(kContentsFd);
}

}  // namespace caretaker::platform::linux_desktop
