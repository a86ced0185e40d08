#include "platform/macos/mac_hid_system.h"

#include <string>

#include "platform/macos/sdk/iokit_hid.h"

namespace caretaker::platform::macos {

std::uint32_t MacHidSystem::getMatchingService(std::string_view serviceClass) {
  const std::string name(serviceClass);
  CFMutableDictionaryRef matching = IOServiceMatching(name.c_str());
  if (!matching) return 0;
  // The lookup consumes the matching dictionary, whatever it finds; the null
  // port asks for the default main port.
  return IOServiceGetMatchingService(MACH_PORT_NULL, matching);
}

std::int32_t MacHidSystem::open(std::uint32_t service, std::uint32_t connectType, std::uint32_t& connection) {
  io_connect_t opened = 0;
  const kern_return_t status = IOServiceOpen(service, mach_task_self(), connectType, &opened);
  connection = opened;
  return status;
}

std::int32_t MacHidSystem::getModifierLockState(std::uint32_t connection, std::int32_t selector, bool& state) {
  bool locked = false;
  const kern_return_t status = IOHIDGetModifierLockState(connection, selector, &locked);
  if (status == KERN_SUCCESS) state = locked;
  return status;
}

std::int32_t MacHidSystem::setModifierLockState(std::uint32_t connection, std::int32_t selector, bool state) {
  return IOHIDSetModifierLockState(connection, selector, state);
}

void MacHidSystem::close(std::uint32_t connection) { IOServiceClose(connection); }

void MacHidSystem::release(std::uint32_t service) { IOObjectRelease(service); }

}  // namespace caretaker::platform::macos
