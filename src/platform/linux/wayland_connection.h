#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_data_control_manager_v1;

namespace caretaker::platform::linux_desktop {

// One connection to the Wayland compositor, shared by the Wayland services
// of a run, with the globals they use bound. Every wait is bounded: events
// are read with poll and a deadline, never with a blocking round trip, so a
// stopped compositor costs a timeout, not a hang. Nothing is ever printed:
// libwayland's log goes nowhere and its debug trace is switched off.
class WaylandConnection {
 public:
  // Connects to the compositor of WAYLAND_DISPLAY (else the default socket)
  // and binds the seat and the manager globals; null when no compositor
  // answers within kConnectTimeoutMs.
  static std::unique_ptr<WaylandConnection> connect();
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_; }
  // The first seat the compositor offers; null when there is none.
  wl_seat* seat() const { return seat_; }
  // The virtual-keyboard manager; null when the compositor does not offer it.
  zwp_virtual_keyboard_manager_v1* virtualKeyboardManager() const { return keyboardManager_; }
  // The data-control manager (wlroots' zwlr_data_control_manager_v1, else
  // the standard ext_data_control_manager_v1 driven through the same
  // tables); null when the compositor offers neither.
  zwlr_data_control_manager_v1* dataControlManager() const { return dataControl_; }
  // Whether the connection still works; a protocol error or a lost
  // compositor ends it for the rest of the run.
  bool alive() const { return alive_; }

  // Waits until the compositor has handled every request sent so far (and
  // its answers are dispatched), at most `timeoutMs`; false on timeout or a
  // lost connection.
  bool roundTrip(int timeoutMs);
  // Dispatches events until `done` answers true; false when `timeoutMs`
  // passes first or the connection is lost.
  bool dispatchUntil(const std::function<bool()>& done, int timeoutMs);
  // One pass of the event loop: sends what is queued, waits at most
  // `timeoutMs` for events on the connection or on the `extra` descriptors
  // (their revents are filled), reads and dispatches. False when the
  // connection is lost.
  bool pump(std::vector<pollfd>& extra, int timeoutMs);
  // Sends every queued request, waiting at most `timeoutMs` for room in the
  // socket; false when it could not.
  bool flush(int timeoutMs);

  // The seat's keymap (xkb text), as the compositor gives it to every
  // keyboard client, focused or not; nothing when the seat has no keyboard
  // (or none active) or it does not arrive within `timeoutMs`. Asked once
  // per run.
  std::optional<std::string> seatKeymap(int timeoutMs);

  // How long connecting and binding may take.
  static constexpr int kConnectTimeoutMs = 500;
  // How long one exchange with the compositor may take.
  static constexpr int kCallTimeoutMs = 250;

 private:
  explicit WaylandConnection(wl_display* display);
  bool fail();

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
  zwlr_data_control_manager_v1* dataControl_ = nullptr;
  bool alive_ = true;

  struct Global {
    std::uint32_t name = 0;
    std::uint32_t version = 0;
  };
  std::optional<Global> seatGlobal_;
  std::optional<Global> keyboardManagerGlobal_;
  std::optional<Global> dataControlGlobal_;
  std::optional<Global> extDataControlGlobal_;
  std::uint32_t seatCapabilities_ = 0;
  bool capabilitiesKnown_ = false;
  bool keymapAsked_ = false;
  std::optional<std::string> keymap_;

  friend struct WaylandListeners;
};

// Milliseconds of a monotonic clock, as key events carry them.
std::uint32_t waylandTimestampMs();

}  // namespace caretaker::platform::linux_desktop
