/*
 * Carries clipboard contents from a finishing run into a detached process that goes on serving
 * them. The parent forks, the child executes the same program under a special argument 0, and the
 * encoded contents travel over one pipe while a single ready byte comes back over another. The new
 * process decodes them, connects to the compositor, becomes the selection and loops until it is
 * replaced, disconnected or out of time. The parent's sending and waiting share one deadline, so a
 * stalled child cannot hold it for long.
 */
#include "platform/linux/wayland_clipboard_owner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_selection.h"

namespace caretaker::platform::linux_desktop {
namespace {

// The caller of the helper waits for the response line; the hand-over must
// not hold it up for long.
constexpr int kReadyWaitMs = 1000;
// Dictated text is confidential: the selection ends an hour after it was
// written, however often it was pasted.
constexpr std::int64_t kLifetimeMs = 60LL * 60 * 1000;
// The owner reports here that it serves.
constexpr int kReadyFd = 3;

// The monotonic clock keeps the deadlines unaffected by changes to the wall clock.
std::int64_t nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// A field is its length as eight bytes, lowest first, then the bytes themselves. A length of 300
// (0x12C) is written as 2C 01 and six zero bytes.
void appendField(std::string& out, std::string_view bytes) {
  const std::uint64_t size = bytes.size();
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
  out.append(bytes);
}

// Returns a view into the input rather than a copy, so the input must outlive it. The length is
// checked against what is left before anything is cut, so a false length gives nothing.
std::optional<std::string_view> takeField(std::string_view& in) {
  if (in.size() < 8) return std::nullopt;
  std::uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(8);
  if (size > in.size()) return std::nullopt;
  const std::string_view field = in.substr(0, size);
  in.remove_prefix(size);
  return field;
}

// Writes all of `bytes` before the deadline; false when the reader stalls.
bool writeAll(int fd, std::string_view bytes, std::int64_t deadline) {
  // A pipe may take only part of the data, so each turn drops what was written and waits again.
  // The deadline covers the whole transfer, not each piece.
  while (!bytes.empty()) {
    pollfd out{fd, POLLOUT, 0};
    const std::int64_t left = deadline - nowMs();
    if (left <= 0 || poll(&out, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Success means the end of the stream was reached, so the writing side must close its end; running
// out of time discards what has arrived.
std::optional<std::string> readAll(int fd, std::int64_t deadline) {
  std::string bytes;
  char chunk[65536];
  while (true) {
    pollfd in{fd, POLLIN, 0};
    const std::int64_t left = deadline - nowMs();
    if (left <= 0 || poll(&in, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return bytes;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
    if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

// Runs in the forked child and leaves only through exec or _exit, so the parent's destructors and
// exit handlers do not run a second time here.
[[noreturn]] void becomeOwner(int dataFd, int readyFd) {
  setsid();
  const int null = open("/dev/null", O_RDWR);
  if (dup2(dataFd, 0) < 0 || dup2(readyFd, kReadyFd) < 0 || null < 0) _exit(0);
  dup2(null, 1);
  dup2(null, 2);
  // Nothing else of this process goes along: not its connections, not the
  // caller's pipes (the caller reads the helper's stdout to its end).
  for (int fd = kReadyFd + 1; fd < 1024; ++fd) close(fd);
  std::vector<std::string> environment;
  for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> envp;
  // Pointers are taken once the vector is complete, because growing it could move the strings they
  // point into.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string name(kWaylandSelectionOwnerName);
  char* argv[] = {name.data(), nullptr};
  execve("/proc/self/exe", argv, envp.data());
  _exit(0);
}

}  // namespace

// Each record starts with a tag: T for the plain text, E for a type and its bytes, Z for the end.
// The text "hi" alone becomes T, an eight-byte length of 2, the two letters and Z, 12 bytes in
// all.
std::string encodeClipboardContents(const ClipboardContents& contents) {
  std::string out;
  if (contents.utf8Text) {
    out.push_back('T');
    appendField(out, *contents.utf8Text);
  }
  for (const auto& [type, bytes] : contents.entries) {
    out.push_back('E');
    appendField(out, type);
    appendField(out, bytes);
  }
  out.push_back('Z');
  return out;
}

std::optional<ClipboardContents> decodeClipboardContents(std::string_view in) {
  ClipboardContents contents;
  while (!in.empty()) {
    const char tag = in.front();
    in.remove_prefix(1);
    // Z must be the very last byte. Input that stops without it, as a cut-off transfer would, is
    // refused at the end of the function.
    if (tag == 'Z') return in.empty() ? std::optional<ClipboardContents>(std::move(contents)) : std::nullopt;
    if (tag == 'T') {
      const auto text = takeField(in);
      if (!text) return std::nullopt;
      contents.utf8Text = std::string(*text);
    } else if (tag == 'E') {
      const auto type = takeField(in);
      const auto bytes = type ? takeField(in) : std::nullopt;
      if (!bytes || type->empty()) return std::nullopt;
      contents.entries[std::string(*type)] = std::string(*bytes);
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool isWaylandSelectionOwner(int argc, const char* const* argv) {
  return argc == 1 && argv[0] && std::string_view(argv[0]) == kWaylandSelectionOwnerName;
}

int runWaylandSelectionOwner() {
  // The lifetime is fixed before the contents are read, so neither setup nor later pastes extend
  // it.
  const std::int64_t end = nowMs() + kLifetimeMs;
  // Without this, a reader that closes its pipe in the middle of a paste would end the whole
  // process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  const std::optional<std::string> bytes = readAll(0, nowMs() + kReadyWaitMs);
  if (!bytes) return 0;
  std::optional<ClipboardContents> contents = decodeClipboardContents(*bytes);
  if (!contents || contents->empty()) return 0;

  std::unique_ptr<WaylandConnection> connection = WaylandConnection::connect();
  if (!connection) return 0;
  std::unique_ptr<WaylandSelectionDevice> device = WaylandSelectionDevice::open(*connection);
  if (!device) return 0;
  WaylandSelectionSource source(*connection, std::move(*contents));
  source.setAsSelection(device->device());
  // Readiness is reported only after the compositor has answered and the source has not been
  // cancelled.
  if (!connection->roundTrip(WaylandConnection::kCallTimeoutMs) || source.cancelled()) return 0;
  const char ready = '1';
  if (write(kReadyFd, &ready, 1) < 0) {
    // The helper gave up waiting; serving on is still right.
  }
  close(kReadyFd);

  while (!source.cancelled() && connection->alive()) {
    const std::int64_t left = end - nowMs();
    if (left <= 0) break;
    // The list is rebuilt each turn, as the descriptors to watch can differ between turns. pump
    // fills in their results, and serve must see them afterwards.
    std::vector<pollfd> fds;
    source.addPollFds(fds);
    // While a reader waits, the stalled-write limits are looked at often.
    const int wait = source.writing() ? 1000 : static_cast<int>(std::min<std::int64_t>(left, 60'000));
    if (!connection->pump(fds, wait)) break;
    source.serve(fds, 0);
  }
  return 0;
}

bool serveWaylandSelectionInBackground(const ClipboardContents& contents) {
  int data[2];
  int ready[2];
  if (pipe2(data, O_CLOEXEC) != 0) return false;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(data[0]);
    close(data[1]);
    return false;
  }
  const pid_t child = fork();
  if (child == 0) becomeOwner(data[0], ready[1]);
  close(data[0]);
  // With the parent's copy closed, a child that exits early makes the poll below wake at end of
  // file. The read then returns 0 and the result is false, with no need to wait out the deadline.
  close(ready[1]);
  bool serving = false;
  if (child > 0) {
    const std::int64_t deadline = nowMs() + kReadyWaitMs;
    // A blocking write of contents larger than the pipe's buffer could outlast the deadline;
    // non-blocking, writeAll returns to its timed poll.
    fcntl(data[1], F_SETFL, fcntl(data[1], F_GETFL) | O_NONBLOCK);
    const bool sent = writeAll(data[1], encodeClipboardContents(contents), deadline);
    // This gives the owner the end of stream its readAll waits for, so it must come before the
    // wait for the ready byte.
    close(data[1]);
    data[1] = -1;
    pollfd in{ready[0], POLLIN, 0};
    const std::int64_t left = deadline - nowMs();
    if (sent && left > 0 && poll(&in, 1, static_cast<int>(left)) > 0) {
      char byte = 0;
      serving = read(ready[0], &byte, 1) == 1;
    }
  }
  // Still open here only when the fork failed.
  if (data[1] >= 0) close(data[1]);
  close(ready[0]);
  return serving;
}

}  // namespace caretaker::platform::linux_desktop
