#pragma once

#include "platform/accessibility_api.h"
#include "platform/clock.h"
#include "platform/hid_system.h"
#include "platform/keyboard_events.h"
#include "platform/pasteboard.h"
#include "platform/process_info.h"
#include "platform/secure_input.h"
#include "platform/workspace.h"

namespace caretaker::platform {

// Every platform service one run needs. A backend owns the services and
// hands out references that live as long as the platform.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual AccessibilityApi& accessibility() = 0;
  virtual Workspace& workspace() = 0;
  virtual ProcessInfo& process() = 0;
  virtual SecureInput& secureInput() = 0;
  virtual Pasteboard& pasteboard() = 0;
  virtual KeyboardEvents& keyboard() = 0;
  virtual HidSystem& hid() = 0;
  virtual Clock& clock() = 0;
  // Called once the run's response is ready, before it is written: a
  // backend hands over here what must outlive the process.
  virtual void runFinished() {}
};

}  // namespace caretaker::platform
