/*
 * Connects the general platform entry points to the Linux desktop implementation and its clipboard
 * owner processes.
 */
#include "platform/production_platform.h"

#include "platform/linux/clipboard_background_owner.h"
#include "platform/linux/desktop_platform.h"
#include "platform/linux/wayland_clipboard_owner.h"

namespace caretaker::platform {

std::unique_ptr<Platform> makeProductionPlatform(const std::string& argument0, PlatformUse use) {
  return linux_desktop::makeDesktopPlatform(argument0, use);
}

// Gives an exit code when argv matches one of the two owner launches, and nullopt otherwise.
std::optional<int> runBackgroundProcess(int argc, const char* const* argv) {
  if (linux_desktop::isWaylandSelectionOwner(argc, argv)) return linux_desktop::runWaylandSelectionOwner();
  if (linux_desktop::serveClipboardIfOwnerLaunch(argc, argv)) return 0;
  return std::nullopt;
}

}  // namespace caretaker::platform
