#pragma once

#include <cstdint>
#include <string_view>

namespace caretaker::platform {

// The HID system's parameter connection, for modifier locks. Handles are
// plain numbers; 0 means none. Status codes are kernel return codes.
class HidSystem {
 public:
  virtual ~HidSystem() = default;
  // The first service of a class, or 0.
  virtual std::uint32_t getMatchingService(std::string_view serviceClass) = 0;
  // Opens a connection of a type to a service; `connection` is preset to 0.
  virtual std::int32_t open(std::uint32_t service, std::uint32_t connectType, std::uint32_t& connection) = 0;
  // Reads a modifier lock; `state` is preset to false.
  virtual std::int32_t getModifierLockState(std::uint32_t connection, std::int32_t selector, bool& state) = 0;
  // Sets a modifier lock.
  virtual std::int32_t setModifierLockState(std::uint32_t connection, std::int32_t selector, bool state) = 0;
  // Closes a connection.
  virtual void close(std::uint32_t connection) = 0;
  // Releases a service.
  virtual void release(std::uint32_t service) = 0;
};

}  // namespace caretaker::platform
