#pragma once

#include <cstdint>
#include <string_view>

#include "platform/hid_system.h"
#include "platform/linux/x11_display.h"

namespace caretaker::platform::linux_desktop {

// Kernel return codes the caps lock commands report.
inline constexpr std::int32_t kIOReturnSuccess = 0;
inline constexpr std::int32_t kIOReturnBadArgument = -536870206;
inline constexpr std::int32_t kIOReturnNotOpen = -536870195;
inline constexpr std::int32_t kIOReturnUnsupported = -536870201;
inline constexpr std::int32_t kIOReturnError = -536870212;

// The caps lock as the core keyboard's XKB Lock modifier. There is one
// service (the display, when it has XKB) and one connection per open; both
// are plain numbers.
class X11CapsLock : public HidSystem {
 public:
  explicit X11CapsLock(X11Display& display) : display_(display) {}

  // 1 for "IOHIDSystem" when the display has XKB, else 0.
  std::uint32_t getMatchingService(std::string_view serviceClass) override;
  // Opens the parameter connection (type 1) to that service.
  std::int32_t open(std::uint32_t service, std::uint32_t connectType, std::uint32_t& connection) override;
  // Selector 1 (caps lock): whether Lock is among the locked modifiers.
  std::int32_t getModifierLockState(std::uint32_t connection, std::int32_t selector, bool& state) override;
  // Selector 1 (caps lock): locks or unlocks Lock and waits for the server.
  std::int32_t setModifierLockState(std::uint32_t connection, std::int32_t selector, bool state) override;
  void close(std::uint32_t connection) override;
  void release(std::uint32_t service) override;

 private:
  bool hasXkb();

  X11Display& display_;
  std::uint32_t openConnection_ = 0;
  std::uint32_t nextConnection_ = 1;
};

}  // namespace caretaker::platform::linux_desktop
