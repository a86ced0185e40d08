#pragma once

#include "platform/hid_system.h"

namespace caretaker::platform::macos {

// The HID system's parameter connection through IOKit. Service and
// connection handles are the kernel's port names; the caller closes and
// releases what it opened and acquired.
class MacHidSystem : public HidSystem {
 public:
  std::uint32_t getMatchingService(std::string_view serviceClass) override;
  std::int32_t open(std::uint32_t service, std::uint32_t connectType, std::uint32_t& connection) override;
  std::int32_t getModifierLockState(std::uint32_t connection, std::int32_t selector, bool& state) override;
  std::int32_t setModifierLockState(std::uint32_t connection, std::int32_t selector, bool state) override;
  void close(std::uint32_t connection) override;
  void release(std::uint32_t service) override;
};

}  // namespace caretaker::platform::macos
