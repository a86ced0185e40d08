#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace caretaker::platform {

// A running application as the workspace reports it.
struct RunningApplication {
  std::int32_t pid = 0;
  std::optional<std::u16string> bundleIdentifier;
  std::optional<std::u16string> localizedName;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // The application that receives key events now, or nothing.
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  // The running application with this process id, or nothing.
  virtual std::optional<RunningApplication> runningApplication(std::int32_t pid) = 0;
};

}  // namespace caretaker::platform
