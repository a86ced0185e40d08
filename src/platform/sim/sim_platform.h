#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/sim/scene_file.h"
#include "platform/sim/sim_accessibility.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/sim_state.h"

namespace caretaker::platform::sim {

// The simulated desktop as a platform. Deterministic: the scene gives every
// answer, pauses are recorded instead of taken, posted events are logged.
class SimPlatform : public Platform {
 public:
  explicit SimPlatform(SimState state);

  // Reads a scene file; raises SceneError naming the file and the problem.
  // The platform holds the scene's lock until it is destroyed, so that no
  // other run reads the scene before this one has written it back.
  static std::unique_ptr<SimPlatform> load(const std::string& path);
  // From scene JSON text (tests).
  static std::unique_ptr<SimPlatform> fromJson(const std::string& jsonText);
  // Writes the scene with this run's changes back: a temporary file in the
  // same folder, then a rename (through a link, its target is replaced). The
  // file keeps its permissions. Raises SceneError.
  void save(const std::string& path) const;

  AccessibilityApi& accessibility() override { return accessibility_; }
  Workspace& workspace() override { return workspace_; }
  ProcessInfo& process() override { return process_; }
  SecureInput& secureInput() override { return secureInput_; }
  Pasteboard& pasteboard() override { return pasteboard_; }
  KeyboardEvents& keyboard() override { return keyboard_; }
  HidSystem& hid() override { return hid_; }
  Clock& clock() override { return clock_; }

  SimState& state() { return state_; }
  const SimState& state() const { return state_; }

 private:
  SimState state_;
  SimAccessibility accessibility_{state_};
  SimWorkspace workspace_{state_};
  SimProcessInfo process_{state_};
  SimSecureInput secureInput_{state_};
  SimPasteboard pasteboard_{state_};
  SimKeyboardEvents keyboard_{state_};
  SimHidSystem hid_{state_};
  SimClock clock_{state_};
  std::unique_ptr<LockedSceneFile> sceneFile_;  // the lock of a loaded scene
};

}  // namespace caretaker::platform::sim
