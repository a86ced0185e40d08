#include "platform/macos/mac_platform.h"

#include "platform/macos/mac_accessibility.h"
#include "platform/macos/mac_appkit_services.h"
#include "platform/macos/mac_hid_system.h"
#include "platform/macos/mac_keyboard_events.h"
#include "platform/macos/mac_secure_input.h"
#include "platform/macos/mach_clock.h"

namespace caretaker::platform::macos {
namespace {

class MacPlatform : public Platform {
 public:
  explicit MacPlatform(const std::string& argument0) : process_(argument0) {}
  AccessibilityApi& accessibility() override { return accessibility_; }
  Workspace& workspace() override { return workspace_; }
  ProcessInfo& process() override { return process_; }
  SecureInput& secureInput() override { return secureInput_; }
  Pasteboard& pasteboard() override { return pasteboard_; }
  KeyboardEvents& keyboard() override { return keyboard_; }
  HidSystem& hid() override { return hid_; }
  Clock& clock() override { return clock_; }

 private:
  MacAccessibility accessibility_;
  MacWorkspace workspace_;
  MacProcessInfo process_;
  MacSecureInput secureInput_;
  MacPasteboard pasteboard_;
  MacKeyboardEvents keyboard_;
  MacHidSystem hid_;
  MachClock clock_;
};

}  // namespace

std::unique_ptr<Platform> makeMacPlatform(const std::string& argument0) {
  return std::make_unique<MacPlatform>(argument0);
}

}  // namespace caretaker::platform::macos
