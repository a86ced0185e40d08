/*
 * Offers clipboard contents to other clients and reads theirs through the wlr data-control
 * protocol. libwayland calls the static handlers in SelectionListeners, which only update the
 * state of a source or device; the bytes move later, in serve() and read(). A source queues one
 * non-blocking write per request, and its owner polls these with addPollFds() and passes the
 * results to serve(). A device gathers announced offers in pending_ and moves the one named as the
 * selection to selection_, which read() then draws on.
 */
#include "platform/linux/wayland_selection.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "platform/linux/run_deadline.h"
#include "platform/linux/wayland_connection.h"
#include "platform/pasteboard.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace caretaker::platform::linux_desktop {
namespace {

constexpr std::string_view kMimeUtf8 = "text/plain;charset=utf-8";
constexpr std::string_view kUtf8String = "UTF8_STRING";
constexpr std::string_view kMimePlain = "text/plain";
// A reader that takes nothing for this long is given up on.
constexpr std::int64_t kWriteStallMs = 5000;

// Monotonic, so that setting the wall clock cannot stretch or cut short a deadline.
std::int64_t nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

// Must stay in step with bytesForMimeType, which has an answer for each type listed here. Text
// plus a concealed entry gives five types: three names for the text, the entry's own and the hint.
std::vector<std::string> offeredMimeTypes(const ClipboardContents& contents) {
  std::vector<std::string> types;
  if (contents.utf8Text) {
    for (const std::string_view type : {kMimeUtf8, kUtf8String, kMimePlain}) types.emplace_back(type);
  }
  for (const auto& [type, bytes] : contents.entries) types.push_back(type);
  if (contents.entries.contains(std::string(kConcealedType))) types.emplace_back(kPasswordManagerHintTarget);
  return types;
}

// The text is looked up first, so it wins over an entry stored under one of its three names. An
// entry without bytes gives an empty string; nullopt means the type is not there at all.
std::optional<std::string> bytesForMimeType(const ClipboardContents& contents, std::string_view mimeType) {
  if (contents.utf8Text && (mimeType == kMimeUtf8 || mimeType == kUtf8String || mimeType == kMimePlain)) {
    return *contents.utf8Text;
  }
  if (mimeType == kPasswordManagerHintTarget && contents.entries.contains(std::string(kConcealedType))) {
    return std::string("secret");
  }
  if (const auto entry = contents.entries.find(std::string(mimeType)); entry != contents.entries.end()) {
    return entry->second;
  }
  return std::nullopt;
}

// The string type maps to the same three names under which offeredMimeTypes offers text; another
// type is its own MIME name.
std::vector<std::string> mimeTypesForType(std::string_view type) {
  if (type == kPasteboardTypeString) return {std::string(kMimeUtf8), std::string(kUtf8String), std::string(kMimePlain)};
  return {std::string(type)};
}

// Each handler casts data back to what was passed when its listener was added: the source, the
// device or, for offerType, the single Offer record. The types must match, as nothing checks the
// cast.
struct SelectionListeners {
  static void send(void* data, zwlr_data_control_source_v1*, const char* mimeType, std::int32_t fd) {
    auto* self = static_cast<WaylandSelectionSource*>(data);
    std::optional<std::string> bytes = bytesForMimeType(self->contents_, mimeType);
    // The descriptor is ours to close. Closing it unwritten shows the reader an end without bytes
    // instead of leaving it waiting.
    if (!bytes || self->cancelled_) {
      close(fd);
      return;
    }
    // Non-blocking, so that a reader with a full pipe cannot hold up serve() and the other writes.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    self->writes_.push_back(WaylandSelectionSource::Write{fd, std::move(*bytes), 0, nowMs() + kWriteStallMs});
  }
  // Only stops new requests. Writes already queued go on, since serve() does not look at this
  // flag.
  static void cancelled(void* data, zwlr_data_control_source_v1*) {
    static_cast<WaylandSelectionSource*>(data)->cancelled_ = true;
  }

  static void offerType(void* data, zwlr_data_control_offer_v1*, const char* mimeType) {
    static_cast<WaylandSelectionDevice::Offer*>(data)->types.emplace_back(mimeType);
  }
  static void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
  // A null offer means an empty clipboard: it matches nothing in pending_, so selection_ stays
  // empty. Moving the unique_ptr leaves the Offer at its address, which its listener still points
  // to.
  static void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<WaylandSelectionDevice*>(data);
    self->announced_ = true;
    // The record does not destroy its protocol object, so that must be done before the reset loses
    // the pointer.
    if (self->selection_) zwlr_data_control_offer_v1_destroy(self->selection_->offer);
    self->selection_.reset();
    for (auto it = self->pending_.begin(); it != self->pending_.end(); ++it) {
      if ((*it)->offer == offer) {
        self->selection_ = std::move(*it);
        self->pending_.erase(it);
        break;
      }
    }
  }
  static void finished(void* data, zwlr_data_control_device_v1*) {
    static_cast<WaylandSelectionDevice*>(data)->finished_ = true;
  }
  // The primary selection is not ours to use; its offers are let go.
  static void primarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<WaylandSelectionDevice*>(data);
    for (auto it = self->pending_.begin(); it != self->pending_.end(); ++it) {
      if ((*it)->offer == offer) {
        zwlr_data_control_offer_v1_destroy(offer);
        self->pending_.erase(it);
        break;
      }
    }
  }
};

namespace {

const zwlr_data_control_source_v1_listener kSourceListener{SelectionListeners::send, SelectionListeners::cancelled};
const zwlr_data_control_offer_v1_listener kOfferListener{SelectionListeners::offerType};
const zwlr_data_control_device_v1_listener kDeviceListener{SelectionListeners::dataOffer, SelectionListeners::selection,
                                                           SelectionListeners::finished,
                                                           SelectionListeners::primarySelection};

}  // namespace

// Defined down here because it needs kOfferListener. The listener is added at once, as the offer's
// types arrive in the events that follow. The record lives on the heap so that growth of pending_
// does not move it away from the listener's pointer.
void SelectionListeners::dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto* self = static_cast<WaylandSelectionDevice*>(data);
  auto record = std::make_unique<WaylandSelectionDevice::Offer>();
  record->offer = offer;
  zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, record.get());
  self->pending_.push_back(std::move(record));
}

WaylandSelectionSource::WaylandSelectionSource(WaylandConnection& connection, ClipboardContents contents)
    : connection_(connection), contents_(std::move(contents)) {}

// Closing a descriptor ends that reader's transfer even if bytes remain, so the source must
// outlive the writes that are to complete.
WaylandSelectionSource::~WaylandSelectionSource() {
  for (const Write& w : writes_) close(w.fd);
  if (source_) zwlr_data_control_source_v1_destroy(source_);
}

// All types are offered before the source becomes the selection, as the protocol demands. The
// requests are only buffered here; the connection must be flushed for the compositor to see them.
void WaylandSelectionSource::setAsSelection(zwlr_data_control_device_v1* device) {
  source_ = zwlr_data_control_manager_v1_create_data_source(connection_.dataControlManager());
  zwlr_data_control_source_v1_add_listener(source_, &kSourceListener, this);
  for (const std::string& type : offeredMimeTypes(contents_)) zwlr_data_control_source_v1_offer(source_, type.c_str());
  zwlr_data_control_device_v1_set_selection(device, source_);
}

// Appends one entry per write in the order of writes_. The caller must remember the size of fds
// before the call and pass it to serve() as first.
void WaylandSelectionSource::addPollFds(std::vector<pollfd>& fds) const {
  for (const Write& w : writes_) fds.push_back(pollfd{w.fd, POLLOUT, 0});
}

// Write i belongs to fds[first + i]; read() keeps its own pipe at index 0 and so passes 1.
void WaylandSelectionSource::serve(const std::vector<pollfd>& fds, std::size_t first) {
  const std::int64_t now = nowMs();
  std::vector<Write> open;
  for (std::size_t i = 0; i < writes_.size(); ++i) {
    Write& w = writes_[i];
    // A request that arrived after the list was made has no entry yet; it sits at the end of
    // writes_ and waits with revents 0 for the next round.
    const short revents = first + i < fds.size() ? fds[first + i].revents : 0;
    bool done = false;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
      done = true;
    } else if (revents & POLLOUT) {
      const ssize_t n = write(w.fd, w.bytes.data() + w.offset, w.bytes.size() - w.offset);
      if (n > 0) {
        // A pipe may take only a part. Of 100000 bytes with 65536 accepted, the offset becomes
        // 65536 and the next round writes the other 34464. Progress also renews the deadline.
        w.offset += static_cast<std::size_t>(n);
        w.deadlineMs = now + kWriteStallMs;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        done = true;
      }
    }
    // Empty contents are complete at offset 0 and close here at once, which the reader sees as an
    // empty result.
    if (w.offset >= w.bytes.size() || now > w.deadlineMs) done = true;
    if (done) {
      close(w.fd);
    } else {
      open.push_back(std::move(w));
    }
  }
  writes_ = std::move(open);
}

std::unique_ptr<WaylandSelectionDevice> WaylandSelectionDevice::open(WaylandConnection& connection) {
  if (!connection.alive() || !connection.dataControlManager() || !connection.seat()) return nullptr;
  std::unique_ptr<WaylandSelectionDevice> self(new WaylandSelectionDevice(connection));
  self->device_ = zwlr_data_control_manager_v1_get_data_device(connection.dataControlManager(), connection.seat());
  // The listener holds this address, which stays the same when the unique_ptr is returned.
  zwlr_data_control_device_v1_add_listener(self->device_, &kDeviceListener, self.get());
  // The current selection is announced at once.
  if (!connection.dispatchUntil([&] { return self->announced_ || self->finished_; },
                                WaylandConnection::kCallTimeoutMs)) {
    return nullptr;
  }
  // The wait ends on either flag, so a device that was finished must still be refused here. The
  // destructor cleans up on both failure paths.
  if (self->finished_) return nullptr;
  return self;
}

WaylandSelectionDevice::~WaylandSelectionDevice() {
  for (const auto& offer : pending_) zwlr_data_control_offer_v1_destroy(offer->offer);
  if (selection_) zwlr_data_control_offer_v1_destroy(selection_->offer);
  if (device_) zwlr_data_control_device_v1_destroy(device_);
}

// The round trip lets selection events already on their way arrive first. No selection gives
// nullopt, like a lost connection.
std::optional<std::vector<std::string>> WaylandSelectionDevice::currentTypes() {
  if (finished_ || !connection_.roundTrip(WaylandConnection::kCallTimeoutMs)) return std::nullopt;
  if (!selection_) return std::nullopt;
  return selection_->types;
}

// serving is our own source, which may own the very selection being read; it is served in the same
// loop, or the read would wait for itself. May be null.
std::optional<std::string> WaylandSelectionDevice::read(const std::string& mimeType, WaylandSelectionSource* serving,
                                                        int stepTimeoutMs) {
  if (finished_ || !selection_) return std::nullopt;
  if (std::find(selection_->types.begin(), selection_->types.end(), mimeType) == selection_->types.end()) {
    return std::nullopt;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
  zwlr_data_control_offer_v1_receive(selection_->offer, mimeType.c_str(), pipeFds[1]);
  // libwayland sends a duplicate; ours must go, or the end never comes.
  if (!connection_.flush(WaylandConnection::kCallTimeoutMs)) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return std::nullopt;
  }
  close(pipeFds[1]);

  std::string bytes;
  std::array<char, 65536> chunk{};
  auto deadline = nowMs() + stepTimeoutMs;
  // Set only when the end of the pipe is reached, so a timeout or error drops partial bytes
  // instead of returning them as the whole.
  std::optional<std::string> result;
  while (true) {
    // Rebuilt each round, because serve() and new requests change the set of writes.
    std::vector<pollfd> fds{pollfd{pipeFds[0], POLLIN, 0}};
    if (serving) serving->addPollFds(fds);
    // A step may take stepTimeoutMs, the whole read no longer than the run
    // has left, however steadily a slow owner trickles its bytes.
    const std::int64_t left = std::min<std::int64_t>(deadline - nowMs(), runDeadline().waitMs());
    if (left <= 0) break;
    if (!connection_.pump(fds, static_cast<int>(left))) break;
    if (serving) serving->serve(fds, 1);
    // POLLHUP counts too: once the writer has closed and the pipe is drained, the end is reported
    // without POLLIN.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(pipeFds[0], chunk.data(), chunk.size());
      if (n > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
        deadline = nowMs() + stepTimeoutMs;
      } else if (n == 0) {
        result = std::move(bytes);
        break;
      } else if (errno != EAGAIN && errno != EINTR) {
        break;
      }
    }
  }
  close(pipeFds[0]);
  return result;
}

}  // namespace caretaker::platform::linux_desktop
