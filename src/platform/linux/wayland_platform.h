#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace caretaker::platform::linux_desktop {

// The platform of a Wayland session: AT-SPI2 over the accessibility bus for
// the accessibility tree, trust, the focused application and its windows
// (no client can ask the compositor who has the focus); the compositor's
// virtual keyboard for key events and its data control for the clipboard,
// where it offers them; Xwayland, when DISPLAY names it, for what concerns
// X clients. The `none` platform when the accessibility bus does not answer.
std::unique_ptr<Platform> makeWaylandPlatform(const std::string& argument0);

}  // namespace caretaker::platform::linux_desktop
