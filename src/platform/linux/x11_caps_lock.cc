/*
 * Presents the X server's caps lock through a service and connection interface. Callers get the
 * service, open a connection to it, read or set the lock with that connection's number, and close
 * it. The lock state itself stays in the server; the object remembers only which connection number
 * is current.
 */
#include "platform/linux/x11_caps_lock.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace caretaker::platform::linux_desktop {
namespace {

constexpr std::string_view kServiceClass = "IOHIDSystem";
constexpr std::uint32_t kService = 1;
constexpr std::uint32_t kParamConnectType = 1;
constexpr std::int32_t kCapsLockSelector = 1;

}  // namespace

bool X11CapsLock::hasXkb() {
  int opcode = 0;
  int event = 0;
  int error = 0;
  // Passed in as the version built against, and overwritten with the server's.
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  return XkbQueryExtension(display_.get(), &opcode, &event, &error, &major, &minor);
}

std::uint32_t X11CapsLock::getMatchingService(std::string_view serviceClass) {
  if (serviceClass != kServiceClass || !hasXkb()) return 0;
  return kService;
}

std::int32_t X11CapsLock::open(std::uint32_t service, std::uint32_t connectType, std::uint32_t& connection) {
  if (service != kService) return kIOReturnBadArgument;
  if (connectType != kParamConnectType) return kIOReturnUnsupported;
  // Numbers start at 1, leaving 0 for "none open". A second open replaces the first: once 2 is
  // handed out, calls with 1 get kIOReturnNotOpen.
  openConnection_ = nextConnection_++;
  connection = openConnection_;
  return kIOReturnSuccess;
}

std::int32_t X11CapsLock::getModifierLockState(std::uint32_t connection, std::int32_t selector, bool& state) {
  if (connection == 0 || connection != openConnection_) return kIOReturnNotOpen;
  if (selector != kCapsLockSelector) return kIOReturnBadArgument;
  XkbStateRec xkbState{};
  if (XkbGetState(display_.get(), XkbUseCoreKbd, &xkbState) != Success) return kIOReturnError;
  // A Lock modifier that is merely held or latched is not in locked_mods.
  state = (xkbState.locked_mods & LockMask) != 0;
  return kIOReturnSuccess;
}

std::int32_t X11CapsLock::setModifierLockState(std::uint32_t connection, std::int32_t selector, bool state) {
  if (connection == 0 || connection != openConnection_) return kIOReturnNotOpen;
  if (selector != kCapsLockSelector) return kIOReturnBadArgument;
  // The mask confines the change to Lock, so a locked Num Lock stays as it is.
  if (!XkbLockModifiers(display_.get(), XkbUseCoreKbd, LockMask, state ? LockMask : 0)) return kIOReturnError;
  // The read-back that follows must see the new state.
  XSync(display_.get(), False);
  return kIOReturnSuccess;
}

void X11CapsLock::close(std::uint32_t connection) {
  // A number already replaced by a later open leaves the current connection alone.
  if (connection == openConnection_) openConnection_ = 0;
}

void X11CapsLock::release(std::uint32_t) {}

}  // namespace caretaker::platform::linux_desktop
