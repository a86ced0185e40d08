/*
 * Collects typed entries after a clear and turns them into the seat's selection only when
 * something is read back, so several writes become one offer. A clear must come first, since
 * writes are refused until one has found the clipboard usable. Reads go through the compositor,
 * and a read that returns this run's own text unchanged is what later permits the hand-over to a
 * background process. The change counter stands apart from this state, in a file that processes
 * share under a lock.
 */
#include "platform/linux/wayland_clipboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/wayland_clipboard_owner.h"
#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_selection.h"
#include "text/utf.h"

namespace caretaker::platform::linux_desktop {
namespace {

// How long a read waits for the owner between two pieces of its data.
constexpr int kReplyWaitMs = 500;
// How long the change counter's lock is waited for.
constexpr int kCounterLockTries = 50;
constexpr long kCounterLockPauseNanos = 2'000'000;

}  // namespace

// The lock is tried without blocking, at most 50 times with 2 ms pauses, so a stuck holder costs
// roughly 100 ms and the result is then 0.
std::int64_t nextClipboardChangeCount(const std::string& folder) {
  if (folder.empty()) return 0;
  const std::string path = folder + "/caretaker-clipboard-count";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  bool locked = false;
  for (int i = 0; i < kCounterLockTries && !locked; ++i) {
    locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked) {
      timespec pause{0, kCounterLockPauseNanos};
      nanosleep(&pause, nullptr);
    }
  }
  std::int64_t count = 0;
  if (locked) {
    char buffer[32] = {};
    const ssize_t n = pread(fd, buffer, sizeof(buffer) - 1, 0);
    if (n > 0) count = std::strtoll(buffer, nullptr, 10);
    // Counts run from 1 to 4294967295: a stored 4294967294 gives 4294967295, and the call after
    // that wraps to 1. An empty file parses as 0 and gives 1, which keeps 0 free to mean failure.
    count = count < 0 || count >= 0xFFFFFFFF ? 1 : count + 1;
    const std::string text = std::to_string(count) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      count = 0;
    }
  }
  // Closing the descriptor also gives up the flock lock.
  close(fd);
  return count;
}

WaylandClipboard::WaylandClipboard(WaylandConnection* connection) : connection_(connection) {}

WaylandClipboard::~WaylandClipboard() = default;

bool WaylandClipboard::usable() {
  if (!connection_ || !connection_->alive() || !connection_->dataControlManager() || !connection_->seat()) {
    return false;
  }
  // The device is opened once; a failure is remembered as a null device and not tried again.
  if (!deviceOpened_) {
    deviceOpened_ = true;
    device_ = WaylandSelectionDevice::open(*connection_);
  }
  return device_ != nullptr;
}

std::int64_t WaylandClipboard::prepareForNewContentsCurrentHostOnly() {
  // The old state goes even when the clipboard proves unusable, so entries from before the clear
  // cannot be published later.
  contents_ = ClipboardContents{};
  source_.reset();
  published_ = false;
  textReadBack_ = false;
  written_ = false;
  if (!usable()) return 0;
  written_ = true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return nextClipboardChangeCount(runtime ? runtime : "");
}

bool WaylandClipboard::setString(std::u16string_view text, std::string_view type) {
  std::optional<std::string> utf8 = text::utf16ToUtf8(text);
  if (!utf8) return false;
  return setData(*utf8, type);
}

bool WaylandClipboard::setData(std::string_view bytes, std::string_view type) {
  if (!written_ || !usable()) return false;
  contents_.put(type, std::string(bytes));
  // A write after a publish makes the next read offer a new source, built from what has been
  // gathered since the clear.
  published_ = false;
  return true;
}

void WaylandClipboard::publish() {
  if (published_ || !written_ || contents_.empty()) return;
  published_ = true;
  textReadBack_ = false;
  source_ = std::make_unique<WaylandSelectionSource>(*connection_, contents_);
  source_->setAsSelection(device_->device());
  // The round trip has the compositor process the new selection before the caller asks for the
  // current types.
  connection_->roundTrip(WaylandConnection::kCallTimeoutMs);
}

std::optional<std::vector<std::string>> WaylandClipboard::types() {
  if (!usable()) return std::nullopt;
  publish();
  const std::optional<std::vector<std::string>> mimeTypes = device_->currentTypes();
  if (!mimeTypes) return std::nullopt;
  return typeNamesForTargets(*mimeTypes);
}

std::optional<std::u16string> WaylandClipboard::stringForType(std::string_view type) {
  if (!usable()) return std::nullopt;
  publish();
  if (!device_->currentTypes()) return std::nullopt;
  // A MIME type that cannot be read or is not valid UTF-8 is passed over for the next candidate.
  for (const std::string& mimeType : mimeTypesForType(type)) {
    std::optional<std::string> bytes = device_->read(mimeType, source_.get(), kReplyWaitMs);
    if (!bytes) continue;
    std::optional<std::u16string> text = text::utf8ToUtf16(*bytes);
    if (!text) continue;
    // What the hand-over needs to know: our own text came back whole.
    if (type == kPasteboardTypeString && source_ && !source_->cancelled() && contents_.utf8Text &&
        *bytes == *contents_.utf8Text) {
      textReadBack_ = true;
    }
    return text;
  }
  return std::nullopt;
}

void WaylandClipboard::handOver() {
  if (!source_ || !textReadBack_) return;
  // A source replaced meanwhile is not ours to keep serving.
  connection_->roundTrip(WaylandConnection::kCallTimeoutMs);
  if (source_->cancelled()) return;
  serveWaylandSelectionInBackground(source_->contents());
}

}  // namespace caretaker::platform::linux_desktop
