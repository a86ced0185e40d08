// Quartz events, secure input, the HID system and Mach time behind the fake:
// each goes to the simulated desktop's service of the same kind.

#include "fake/fake_objects.h"
#include "platform/macos/sdk/iokit_hid.h"
#include "platform/macos/sdk/mach_time.h"
#include "platform/macos/sdk/quartz_events.h"
#include "platform/macos/sdk/secure_input.h"

using caretaker::macos_fake::Kind;
using caretaker::macos_fake::Object;
using caretaker::macos_fake::world;

namespace {

// What IOKit answers for a general failure (kIOReturnError).
constexpr kern_return_t kIOReturnError = static_cast<kern_return_t>(0xE00002BC);

caretaker::platform::EventSourceState stateOf(CGEventSourceStateID state) {
  return static_cast<caretaker::platform::EventSourceState>(static_cast<std::int32_t>(state));
}

}  // namespace

extern "C" {

mach_port_t mach_task_self_ = 0x203;

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID) {
  auto* desktop = world().simulated("CGEventSourceCreate");
  if (!desktop || world().fails()) return nullptr;
  auto source = desktop->keyboard().createEventSource(stateOf(stateID));
  if (!source) return nullptr;
  Object* o = world().create(Kind::eventSource);
  o->source = std::move(source);
  return reinterpret_cast<CGEventSourceRef>(o);
}

bool CGEventSourceKeyState(CGEventSourceStateID stateID, CGKeyCode key) {
  auto* desktop = world().simulated("CGEventSourceKeyState");
  return desktop && desktop->keyboard().keyState(stateOf(stateID), key);
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown) {
  constexpr const char* kName = "CGEventCreateKeyboardEvent";
  // A null source is allowed: the event then has none.
  const Object* s = source ? world().use(source, Kind::eventSource, kName) : nullptr;
  if (source && !s) return nullptr;
  auto* desktop = world().simulated(kName);
  if (!desktop || world().fails()) return nullptr;
  static const caretaker::platform::EventSource kNoSource;
  auto event = desktop->keyboard().createKeyboardEvent(s ? *s->source : kNoSource, virtualKey, keyDown);
  if (!event) return nullptr;
  Object* o = world().create(Kind::event);
  o->event = std::move(event);
  return reinterpret_cast<CGEventRef>(o);
}

void CGEventSetFlags(CGEventRef event, CGEventFlags flags) {
  if (Object* o = world().use(event, Kind::event, "CGEventSetFlags")) o->event->setFlags(flags);
}

void CGEventKeyboardSetUnicodeString(CGEventRef event, UniCharCount stringLength, const UniChar* unicodeString) {
  Object* o = world().use(event, Kind::event, "CGEventKeyboardSetUnicodeString");
  if (!o) return;
  if (stringLength > 0 && !unicodeString) {
    world().fault("CGEventKeyboardSetUnicodeString: no characters");
    return;
  }
  std::u16string units(stringLength, u'\0');
  for (UniCharCount i = 0; i < stringLength; ++i) units[i] = static_cast<char16_t>(unicodeString[i]);
  o->event->setUnicodeString(units);
}

void CGEventPost(CGEventTapLocation tap, CGEventRef event) {
  Object* o = world().use(event, Kind::event, "CGEventPost");
  auto* desktop = world().simulated("CGEventPost");
  if (o && desktop) desktop->keyboard().post(*o->event, static_cast<std::int32_t>(tap));
}

Boolean IsSecureEventInputEnabled(void) {
  auto* desktop = world().simulated("IsSecureEventInputEnabled");
  return desktop && desktop->secureInput().isSecureEventInputEnabled();
}

CFMutableDictionaryRef IOServiceMatching(const char* name) {
  if (!name) {
    world().fault("IOServiceMatching: no class name");
    return nullptr;
  }
  if (world().fails()) return nullptr;
  Object* o = world().create(Kind::dictionary);
  o->bytes = name;
  return reinterpret_cast<CFMutableDictionaryRef>(o);
}

io_service_t IOServiceGetMatchingService(mach_port_t mainPort, CFDictionaryRef matching) {
  constexpr const char* kName = "IOServiceGetMatchingService";
  Object* dictionary = world().use(matching, Kind::dictionary, kName);
  if (!dictionary) return 0;
  const std::string serviceClass = dictionary->bytes;
  world().release(dictionary);  // the call consumes the matching dictionary
  auto* desktop = world().simulated(kName);
  if (mainPort != MACH_PORT_NULL) world().fault(std::string(kName) + ": not the default main port");
  if (!desktop || world().fails()) return 0;
  const std::uint32_t service = desktop->hid().getMatchingService(serviceClass);
  if (service != 0) ++world().services[service];
  return service;
}

kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type, io_connect_t* connect) {
  constexpr const char* kName = "IOServiceOpen";
  if (!connect) return kIOReturnError;
  *connect = 0;
  if (world().services[service] <= 0) world().fault(std::string(kName) + ": service not held");
  if (owningTask != mach_task_self_) world().fault(std::string(kName) + ": not the own task");
  auto* desktop = world().simulated(kName);
  if (!desktop || world().fails()) return kIOReturnError;
  std::uint32_t connection = 0;
  const std::int32_t status = desktop->hid().open(service, type, connection);
  *connect = connection;
  if (status == KERN_SUCCESS && connection != 0) ++world().connections[connection];
  return status;
}

kern_return_t IOServiceClose(io_connect_t connect) {
  if (world().connections[connect] <= 0) {
    world().fault("IOServiceClose: connection not open");
    return kIOReturnError;
  }
  --world().connections[connect];
  if (auto* desktop = world().simulated("IOServiceClose")) desktop->hid().close(connect);
  return KERN_SUCCESS;
}

kern_return_t IOObjectRelease(io_object_t object) {
  if (world().services[object] <= 0) {
    world().fault("IOObjectRelease: object not held");
    return kIOReturnError;
  }
  --world().services[object];
  if (auto* desktop = world().simulated("IOObjectRelease")) desktop->hid().release(object);
  return KERN_SUCCESS;
}

kern_return_t IOHIDGetModifierLockState(io_connect_t handle, int selector, bool* state) {
  constexpr const char* kName = "IOHIDGetModifierLockState";
  if (world().connections[handle] <= 0) world().fault(std::string(kName) + ": connection not open");
  auto* desktop = world().simulated(kName);
  if (!state || !desktop || world().fails()) return kIOReturnError;
  bool locked = false;
  const std::int32_t status = desktop->hid().getModifierLockState(handle, selector, locked);
  *state = locked;
  return status;
}

kern_return_t IOHIDSetModifierLockState(io_connect_t handle, int selector, bool state) {
  constexpr const char* kName = "IOHIDSetModifierLockState";
  if (world().connections[handle] <= 0) world().fault(std::string(kName) + ": connection not open");
  auto* desktop = world().simulated(kName);
  if (!desktop || world().fails()) return kIOReturnError;
  return desktop->hid().setModifierLockState(handle, selector, state);
}

// Mach time runs on the desktop's virtual clock, in nanoseconds.
kern_return_t mach_timebase_info(mach_timebase_info_t info) {
  if (!info || world().fails()) return kIOReturnError;
  info->numer = 1;
  info->denom = 1;
  return KERN_SUCCESS;
}

std::uint64_t mach_absolute_time(void) {
  auto* desktop = world().simulated("mach_absolute_time");
  return desktop ? static_cast<std::uint64_t>(desktop->clock().nowNanoseconds()) : 0;
}

kern_return_t mach_wait_until(std::uint64_t deadline) {
  auto* desktop = world().simulated("mach_wait_until");
  if (!desktop) return kIOReturnError;
  const auto now = static_cast<std::uint64_t>(desktop->clock().nowNanoseconds());
  if (deadline > now) desktop->clock().sleep(static_cast<double>(deadline - now) / 1e9);
  return KERN_SUCCESS;
}

}  // extern "C"
