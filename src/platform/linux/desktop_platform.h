#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace caretaker::platform::linux_desktop {

// The platform of a real Linux desktop: AT-SPI2 over the accessibility bus
// for the accessibility tree, X11 for windows, clipboard, key events and key
// state. When no X display opens or the accessibility bus does not answer,
// the `none` platform instead.
std::unique_ptr<Platform> makeDesktopPlatform(const std::string& argument0);

// Whether this process is the clipboard's background owner, started by an
// earlier run to keep its clipboard served; then it serves it until its end
// and returns true. False at once for every ordinary start.
bool serveClipboardIfOwnerLaunch(int argc, char** argv);

}  // namespace caretaker::platform::linux_desktop
