#pragma once

#include <optional>

#include "platform/linux/x11_display.h"

namespace caretaker::platform::linux_desktop {

// What a sync with the client of the front window found out.
enum class ClientSync {
  // The client answered: it has handled every event the server had sent it
  // before the sync (keys that move its focus included).
  confirmed,
  // No front client window, or one that does not take pings (WM_PROTOCOLS
  // without _NET_WM_PING): nothing can be confirmed, nothing is waited for.
  unsupported,
  // The client takes pings but did not answer in time: it is busy or hung,
  // or its window went away, and may still have keys to handle.
  unanswered,
};

// A ping as sent, as plain XIDs so that matching its answer needs no display.
struct PingIds {
  unsigned long protocolsAtom = 0;  // WM_PROTOCOLS
  unsigned long pingAtom = 0;       // _NET_WM_PING
  unsigned long window = 0;         // the client window pinged
  unsigned long timestamp = 0;
};

// Whether a client message (its type, format and five data items) is the
// answer to `ping`: the client echoes the ping back, on the root window.
bool isPingAnswer(const PingIds& ping, unsigned long messageType, int format, const long* data);

// Waits until the client of the front window has handled the events the
// server delivered to it so far. A toolkit handles its X events in order and
// answers a _NET_WM_PING when it reaches it, so once the answer is back, a
// read of its focus reflects every key it had received before the ping.
class X11ClientSync {
 public:
  explicit X11ClientSync(X11Display& display) : display_(display) {}
  X11ClientSync(const X11ClientSync&) = delete;
  X11ClientSync& operator=(const X11ClientSync&) = delete;

  // Pings the front client window when it takes pings and waits a bounded
  // time for its answer.
  ClientSync syncFrontClient();

 private:
  bool takesPings(unsigned long window);
  unsigned long timestamp();

  X11Display& display_;
  bool rootSelected_ = false;
  std::optional<unsigned long> timestamp_;
  // WM_PROTOCOLS of the last window asked: the same window is pinged before
  // every typed character.
  unsigned long protocolsOf_ = 0;
  bool takesPings_ = false;
};

}  // namespace caretaker::platform::linux_desktop
