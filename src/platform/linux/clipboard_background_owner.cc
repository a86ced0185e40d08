#include "platform/linux/clipboard_background_owner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>


#include "platform/linux/clipboard_selection_owner.h"
#include "platform/linux/x11_display.h"

namespace caretaker::platform::linux_desktop {
namespace {

// The caller of the helper waits for the response line; the hand-over must
// not hold it up for long.
constexpr int kReadyWaitMs = 1000;
// A clipboard nobody has asked for in an hour is left to go away: the text
// is confidential dictation and should not outlive the user's interest.
constexpr int kIdleLimitMs = 60 * 60 * 1000;

void closeDescriptorsFrom(int first, int except) {
  for (int fd = first; fd < 1024; ++fd) {
    if (fd != except) close(fd);
  }
}

[[noreturn]] void serve(const ClipboardContents& contents, int readyFd) {
  setsid();
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  // The caller reads the helper's stdout to its end: nothing of it may stay
  // open here.
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  // Also drops the parent's X and D-Bus connections, which are not ours.
  closeDescriptorsFrom(3, readyFd);

  std::unique_ptr<X11Display> display = openX11Display();
  if (!display) _exit(0);
  ClipboardSelectionOwner owner(display->get());
  owner.contents() = contents;
  if (!owner.takeOwnership()) _exit(0);
  const char ready = '1';
  if (write(readyFd, &ready, 1) < 0) {
    // The parent gave up waiting; serving on is still right.
  }
  close(readyFd);

  while (owner.owns()) {
    if (!waitForEvent(display->get(), kIdleLimitMs)) break;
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
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (child == 0) {
    close(pipeFds[0]);
    serve(contents, pipeFds[1]);
  }
  close(pipeFds[1]);
  pollfd ready{pipeFds[0], POLLIN, 0};
  bool owned = false;
  if (poll(&ready, 1, kReadyWaitMs) > 0) {
    char byte = 0;
    owned = read(pipeFds[0], &byte, 1) == 1;
  }
  close(pipeFds[0]);
  return owned;
}

}  // namespace caretaker::platform::linux_desktop
