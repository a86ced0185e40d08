#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace caretaker::platform::macos {

// The platform of a Mac: the accessibility API, the workspace, the general
// pasteboard, Quartz keyboard events, secure input, the HID system and Mach
// time. `argument0` stands in for the executable path when the main bundle
// has none.
std::unique_ptr<Platform> makeMacPlatform(const std::string& argument0);

}  // namespace caretaker::platform::macos
