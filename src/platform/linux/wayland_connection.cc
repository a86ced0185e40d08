/*
 * Opens a client connection to the Wayland compositor, binds the seat, virtual keyboard and
 * data-control globals it offers, and gives callers waits that are bounded in time. Connecting
 * takes two round trips: the first collects the announced globals, the second brings the events
 * that follow the binds. Waiting is built in layers, with roundTrip on dispatchUntil and
 * dispatchUntil on pump, which does the socket work and runs the listeners. A fatal socket or
 * protocol error clears a shared alive flag that nothing here sets again, and later calls then
 * fail at once.
 */
#include "platform/linux/wayland_connection.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "ext-data-control-v1-client-protocol.h"
#include "platform/linux/run_deadline.h"
#include "platform/linux/wayland_libraries.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace caretaker::platform::linux_desktop {
namespace {

// The seat's keyboard events up to version 4 are handled; binding a newer
// seat would promise listeners for events we do not know.
constexpr std::uint32_t kSeatVersion = 5;
// The keymap arrives as a file; a larger one is not a keymap.
constexpr std::uint32_t kMaxKeymapBytes = 16u << 20;
constexpr std::uint32_t kKeymapFormatXkbV1 = 1;

void silentLog(const char*, va_list) {}

using Clock = std::chrono::steady_clock;

// Whole milliseconds are counted and the result is never negative, so 0.9 ms left gives 0, which
// the callers treat as time run out.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// The C callbacks, friends of the connection.
struct WaylandListeners {
  static void global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const WaylandConnection::Global g{name, version};
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
      // With several seats the first one announced is kept.
      if (!self->seatGlobal_) self->seatGlobal_ = g;
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
      self->keyboardManagerGlobal_ = g;
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
      self->dataControlGlobal_ = g;
    } else if (std::strcmp(interface, ext_data_control_manager_v1_interface.name) == 0) {
      self->extDataControlGlobal_ = g;
    }
  }
  static void globalRemove(void*, wl_registry*, std::uint32_t) {}

  static void capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    auto* self = static_cast<WaylandConnection*>(data);
    self->seatCapabilities_ = capabilities;
    // Tells a seat that reported no capabilities from one that has not reported yet.
    self->capabilitiesKnown_ = true;
  }
  static void seatName(void*, wl_seat*, const char*) {}

  // The descriptor belongs to this client once the event arrives, so it is closed on every path,
  // including for a format or size that is not accepted.
  static void keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    auto* self = static_cast<WaylandConnection*>(data);
    if (format == kKeymapFormatXkbV1 && size > 0 && size <= kMaxKeymapBytes) {
      void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped != MAP_FAILED) {
        const char* text = static_cast<const char*>(mapped);
        // The size normally counts a closing NUL, which strnlen leaves out; if there is none,
        // reading stops at the size.
        self->keymap_ = std::string(text, strnlen(text, size));
        munmap(mapped, size);
      }
    }
    close(fd);
  }
  // These handlers do nothing but must exist: libwayland aborts the process when an event arrives
  // for an empty listener slot.
  static void enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
  static void leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
  static void key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
  static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}
  static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

  static void done(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
};

namespace {

const wl_registry_listener kRegistryListener{WaylandListeners::global, WaylandListeners::globalRemove};
const wl_seat_listener kSeatListener{WaylandListeners::capabilities, WaylandListeners::seatName};
// The entries must stand in the order in which the protocol declares the keyboard's events,
// because libwayland picks the handler by position.
const wl_keyboard_listener kKeyboardListener{WaylandListeners::keymap,    WaylandListeners::enter,
                                             WaylandListeners::leave,     WaylandListeners::key,
                                             WaylandListeners::modifiers, WaylandListeners::repeatInfo};
const wl_callback_listener kCallbackListener{WaylandListeners::done};

}  // namespace

// The sum is made in 64 bits and then cut to 32, so the value wraps to 0 after about 49.7 days of
// clock time; compare two stamps by unsigned difference.
std::uint32_t waylandTimestampMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u);
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {}

// The bound objects must go before the display they belong to. Their destroy requests are only
// queued, so a live connection is flushed before it is closed.
WaylandConnection::~WaylandConnection() {
  if (dataControl_) zwlr_data_control_manager_v1_destroy(dataControl_);
  if (keyboardManager_) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager_);
  if (seat_) {
    // The release request exists from seat version 5. On an older seat sending it would be a
    // protocol error, so only the local object is destroyed.
    if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) {
      wl_seat_release(seat_);
    } else {
      wl_seat_destroy(seat_);
    }
  }
  if (registry_) wl_registry_destroy(registry_);
  if (alive_) flush(kCallTimeoutMs);
  wl_display_disconnect(display_);
}

std::unique_ptr<WaylandConnection> WaylandConnection::connect() {
  if (!loadWaylandClient()) return nullptr;
  // libwayland prints protocol errors and, with WAYLAND_DEBUG set, a trace
  // of every message to standard error; neither may reach the caller.
  wl_log_set_handler_client(silentLog);
  unsetenv("WAYLAND_DEBUG");
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<WaylandConnection> self(new WaylandConnection(display));
  // One deadline covers both round trips: time used by the first is taken from the second.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  self->registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(self->registry_, &kRegistryListener, self.get());
  if (!self->roundTrip(remainingMs(deadline))) return nullptr;

  if (self->seatGlobal_) {
    // Binding above the announced version is a protocol error. A compositor offering 9 is bound at
    // 5, one offering 3 at 3.
    const std::uint32_t version = std::min(self->seatGlobal_->version, kSeatVersion);
    self->seat_ = static_cast<wl_seat*>(
        wl_registry_bind(self->registry_, self->seatGlobal_->name, &wl_seat_interface, version));
    wl_seat_add_listener(self->seat_, &kSeatListener, self.get());
  }
  if (self->keyboardManagerGlobal_) {
    self->keyboardManager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(wl_registry_bind(
        self->registry_, self->keyboardManagerGlobal_->name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
  // When both data-control protocols are announced, the wlroots one is used.
  if (self->dataControlGlobal_) {
    self->dataControl_ = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
        self->registry_, self->dataControlGlobal_->name, &zwlr_data_control_manager_v1_interface, 1));
  } else if (self->extDataControlGlobal_) {
    // The standard protocol has the wlroots one's messages, in the same
    // order with the same arguments: bound under its own name, it is driven
    // through the same tables (only a bind sends an interface's name).
    self->dataControl_ = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
        self->registry_, self->extDataControlGlobal_->name, &ext_data_control_manager_v1_interface, 1));
  }
  // The seat's capabilities arrive right after the bind.
  if (!self->roundTrip(remainingMs(deadline))) return nullptr;
  return self;
}

// Returns false so that a caller can mark the connection dead and leave in one statement.
bool WaylandConnection::fail() {
  alive_ = false;
  return false;
}

// Running out of time returns false but leaves the connection alive with its requests still
// queued; only a real error marks it dead.
bool WaylandConnection::flush(int timeoutMs) {
  if (!alive_) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(runDeadline().waitMs(timeoutMs));
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) return fail();
    pollfd out{wl_display_get_fd(display_), POLLOUT, 0};
    const int left = remainingMs(deadline);
    if (left <= 0) return false;
    if (poll(&out, 1, left) < 0 && errno != EINTR) return fail();
  }
  return true;
}

// One turn of the event loop: sends what is queued, waits once for the display or the extra
// descriptors, then runs the listeners. A timeout with nothing to read still returns true; false
// means the connection is lost.
bool WaylandConnection::pump(std::vector<pollfd>& extra, int timeoutMs) {
  if (!alive_) return false;
  // Preparing to read fails while events are still queued, so those are dispatched first. Once it
  // succeeds, each way out must either read or cancel, or a later read could wait forever.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return fail();
  }
  bool wantWrite = false;
  if (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return fail();
    }
    // The socket is full, so poll also watches for room to write. The rest is sent by the flush in
    // a later turn.
    wantWrite = true;
  }
  std::vector<pollfd> fds;
  fds.reserve(extra.size() + 1);
  fds.push_back(pollfd{wl_display_get_fd(display_), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0});
  for (const pollfd& p : extra) fds.push_back(pollfd{p.fd, p.events, 0});
  const int ready = poll(fds.data(), fds.size(), std::max(timeoutMs, 0));
  if (ready < 0 && errno != EINTR) {
    wl_display_cancel_read(display_);
    return fail();
  }
  // Errors and hang-ups also go to the read, which is where libwayland reports the lost
  // connection.
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(display_) < 0) return fail();
  } else {
    wl_display_cancel_read(display_);
  }
  // Results are cleared after a timeout or an interrupted poll, so the caller does not act on
  // those of an earlier turn.
  for (std::size_t i = 0; i < extra.size(); ++i) extra[i].revents = ready > 0 ? fds[i + 1].revents : 0;
  if (wl_display_dispatch_pending(display_) < 0) return fail();
  return true;
}

bool WaylandConnection::dispatchUntil(const std::function<bool()>& done, int timeoutMs) {
  // No wait goes past the run's deadline, however many round trips it makes.
  const auto deadline = Clock::now() + std::chrono::milliseconds(runDeadline().waitMs(timeoutMs));
  std::vector<pollfd> none;
  // The condition is tested before the time, so one that already holds succeeds even with a limit
  // of 0.
  while (!done()) {
    const int left = remainingMs(deadline);
    if (left <= 0 || !pump(none, left)) return false;
  }
  return true;
}

bool WaylandConnection::roundTrip(int timeoutMs) {
  if (!alive_) return false;
  bool done = false;
  // The compositor handles requests in order, so the answer to this one shows that everything sent
  // earlier has been processed. Events it sent before the answer have been dispatched by then too.
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kCallbackListener, &done);
  const bool ok = dispatchUntil([&] { return done; }, timeoutMs);
  // Without its answer the callback stays unanswered; destroyed, a late
  // answer is dropped by libwayland instead of reaching `done`.
  wl_callback_destroy(callback);
  return ok;
}

std::optional<std::string> WaylandConnection::seatKeymap(int timeoutMs) {
  // The seat is asked once, and later calls return the stored result, even when that is nothing.
  if (keymapAsked_) return keymap_;
  keymapAsked_ = true;
  if (!seat_ || !capabilitiesKnown_ || !(seatCapabilities_ & WL_SEAT_CAPABILITY_KEYBOARD)) return std::nullopt;
  wl_keyboard* keyboard = wl_seat_get_keyboard(seat_);
  wl_keyboard_add_listener(keyboard, &kKeyboardListener, this);
  // The keymap comes right away when the seat has an active keyboard; a
  // seat whose last keyboard went away sends none, so one round trip tells.
  roundTrip(timeoutMs);
  // As with the seat, the release request is sent only if the bound version has it; otherwise just
  // the local object goes.
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
  return keymap_;
}

}  // namespace caretaker::platform::linux_desktop
