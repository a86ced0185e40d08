#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace caretaker::platform::none {

// A machine without a desktop: untrusted, secure input off, no frontmost
// application, an empty pasteboard that takes nothing, no HID service, no
// event sources. Pauses really sleep; the identity is the real process's.
std::unique_ptr<Platform> makeNonePlatform(const std::string& argument0);

}  // namespace caretaker::platform::none
