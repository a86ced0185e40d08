#include "platform/production_platform.h"

#include "platform/macos/mac_platform.h"

namespace caretaker::platform {

std::unique_ptr<Platform> makeProductionPlatform(const std::string& argument0, PlatformUse) {
  return macos::makeMacPlatform(argument0);
}

// Nothing outlives a run here: the system keeps the pasteboard.
std::optional<int> runBackgroundProcess(int, const char* const*) { return std::nullopt; }

}  // namespace caretaker::platform
