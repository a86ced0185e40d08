#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace caretaker::platform::linux_desktop {

// The platform of a real Linux desktop: AT-SPI2 over the accessibility bus
// for the accessibility tree, X11 for windows, clipboard, key events and key
// state. When no X display opens or the accessibility bus does not answer,
// the `none` platform instead. A Wayland session (WAYLAND_DISPLAY, or
// XDG_SESSION_TYPE=wayland) gets the Wayland platform (wayland_platform.h).
// Without `keys`, the X connection is made without the keyboard extension:
// key events, the keyboard's state and caps lock then fail.
std::unique_ptr<Platform> makeDesktopPlatform(const std::string& argument0, bool keys = true);

}  // namespace caretaker::platform::linux_desktop
