#include "platform/sim/scene_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/sim/sim_state.h"

namespace caretaker::platform::sim {
namespace {

std::string problem(int error) { return std::string(" (") + std::strerror(error) + ")"; }

std::string stillInUse(const std::string& what, std::chrono::milliseconds wait) {
  const auto count = wait.count();
  return what + ": still in use by another run after " +
         (count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms");
}

std::string sizeLimitText() { return std::to_string(kMaxSceneFileBytes >> 20) + " MiB"; }

// Closes a descriptor on every way out of a scope.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// Checks what an open descriptor holds: a regular file of bounded size.
void checkRegularFile(int fd, const std::string& what, struct stat& info) {
  if (::fstat(fd, &info) != 0) throw SceneError(what + ": cannot be read" + problem(errno));
  if (S_ISDIR(info.st_mode)) throw SceneError(what + ": is a folder");
  if (!S_ISREG(info.st_mode)) throw SceneError(what + ": is not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > kMaxSceneFileBytes)
    throw SceneError(what + ": is larger than " + sizeLimitText());
}

// Takes the exclusive lock on `fd`, waiting until `deadline` at the longest.
// Polled rather than blocking, so that the wait is bounded without signals.
void lockUntil(int fd, std::chrono::steady_clock::time_point deadline, const std::string& what,
               std::chrono::milliseconds wait) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) throw SceneError(what + ": cannot be locked" + problem(errno));
    if (std::chrono::steady_clock::now() >= deadline)
      throw SceneError(stillInUse(what, wait));
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
}

}  // namespace

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string resolveFileLink(const std::string& path, const std::string& what) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) throw SceneError(what + ": is a link that leads nowhere" + problem(errno));
  return resolved;
}

int openRegularFile(const std::string& path, const std::string& what, std::size_t& size, mode_t& mode) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  FdGuard fd{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (fd.fd < 0) throw SceneError(what + ": cannot be read" + problem(errno));
  struct stat info {};
  checkRegularFile(fd.fd, what, info);
  size = static_cast<std::size_t>(info.st_size);
  mode = info.st_mode & 0777;
  return fd.release();
}

LockedSceneFile::LockedSceneFile(const std::string& path, const std::string& what, std::chrono::milliseconds wait)
    : path_(path) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  struct stat locked {};
  for (;;) {
    target_ = resolveFileLink(path, what);
    std::size_t size = 0;
    FdGuard fd{openRegularFile(target_, what, size, mode_)};
    lockUntil(fd.fd, deadline, what, wait);
    checkRegularFile(fd.fd, what, locked);
    // The lock holds only while this file is still the scene: another run may
    // have replaced it while this one waited.
    struct stat current {};
    if (::lstat(target_.c_str(), &current) == 0 && current.st_dev == locked.st_dev &&
        current.st_ino == locked.st_ino) {
      fd_ = fd.release();
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      throw SceneError(stillInUse(what, wait));
  }
  mode_ = locked.st_mode & 0777;
  text_.resize(static_cast<std::size_t>(locked.st_size));
  std::size_t done = 0;
  while (done < text_.size()) {
    const ssize_t n = ::pread(fd_, text_.data() + done, text_.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd_);
      throw SceneError(what + ": cannot be read" + problem(error));
    }
    if (n == 0) break;  // shortened meanwhile by someone else than a run
    done += static_cast<std::size_t>(n);
  }
  text_.resize(done);
}

LockedSceneFile::~LockedSceneFile() {
  if (fd_ >= 0) ::close(fd_);
}

mode_t modeForReplacing(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 0777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void replaceFile(const std::string& target, mode_t mode, const std::string& what,
                 const std::function<void(const FileWriter&)>& write) {
  std::string temp = target + ".tmp.XXXXXX";
  // Created exclusively (a link or file already at the name is never
  // followed nor reused), readable by nobody else until its mode is set.
  FdGuard fd{::mkostemp(temp.data(), O_CLOEXEC)};
  if (fd.fd < 0) throw SceneError(what + ": cannot be written" + problem(errno));
  auto fail = [&](const std::string& message, int error) {
    ::unlink(temp.c_str());
    throw SceneError(what + ": " + message + problem(error));
  };
  if (::fchmod(fd.fd, mode) != 0) fail("cannot be written", errno);
  int writeError = 0;
  write([&](std::string_view piece) {
    while (!piece.empty() && writeError == 0) {
      const ssize_t n = ::write(fd.fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        writeError = errno;
        break;
      }
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  if (writeError != 0) fail("cannot be written", writeError);
  if (::close(fd.release()) != 0) fail("cannot be written", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail("cannot be replaced", errno);
}

}  // namespace caretaker::platform::sim
