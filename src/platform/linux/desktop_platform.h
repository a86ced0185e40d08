#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/production_platform.h"

namespace caretaker::platform::linux_desktop {

// The platform of a real Linux desktop: AT-SPI2 over the accessibility bus
// for the accessibility tree, X11 for windows, clipboard, key events and key
// state. When no X display opens or the accessibility bus does not answer,
// the `none` platform instead. A Wayland session (WAYLAND_DISPLAY, or
// XDG_SESSION_TYPE=wayland) gets the Wayland platform (wayland_platform.h).
// Without `use.keys`, the X connection is made without the keyboard
// extension: key events, the keyboard's state and caps lock then fail. With
// `use.focusedElement`, the window in front is read as soon as the X
// connection is made, while the accessibility bus is being connected.
std::unique_ptr<Platform> makeDesktopPlatform(const std::string& argument0, PlatformUse use = {});

}  // namespace caretaker::platform::linux_desktop
