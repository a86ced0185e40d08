#pragma once

#include <cstdint>
#include <string_view>

#include "platform/hid_system.h"

namespace caretaker::platform::linux_desktop {

// Caps lock on a Wayland session: no protocol lets a client read or set the
// seat's lock state (a client sees modifiers only while it has the keyboard
// focus, and a lock sent by a virtual keyboard of its own ends at the
// user's next key on the real one). There is no service, so both commands
// answer "caps_lock_service_unavailable" rather than a state nobody read.
class WaylandCapsLock : public HidSystem {
 public:
  std::uint32_t getMatchingService(std::string_view) override { return 0; }
  std::int32_t open(std::uint32_t, std::uint32_t, std::uint32_t&) override { return kNoDevice; }
  std::int32_t getModifierLockState(std::uint32_t, std::int32_t, bool&) override { return kNoDevice; }
  std::int32_t setModifierLockState(std::uint32_t, std::int32_t, bool) override { return kNoDevice; }
  void close(std::uint32_t) override {}
  void release(std::uint32_t) override {}

 private:
  // kIOReturnNoDevice.
  static constexpr std::int32_t kNoDevice = -536870160;
};

}  // namespace caretaker::platform::linux_desktop
