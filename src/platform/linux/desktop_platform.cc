#include "platform/linux/desktop_platform.h"

#include "platform/none/none_platform.h"

namespace caretaker::platform::linux_desktop {

std::unique_ptr<Platform> makeDesktopPlatform(const std::string& argument0) {
  return none::makeNonePlatform(argument0);
}

}  // namespace caretaker::platform::linux_desktop
