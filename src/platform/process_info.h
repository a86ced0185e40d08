#pragma once

#include <cstdint>
#include <string>

namespace caretaker::platform {

// The running helper's own identity.
struct HelperIdentity {
  std::u16string bundleIdentifier;
  std::u16string bundlePath;
  std::u16string executablePath;
  std::int32_t processIdentifier = 0;
};

class ProcessInfo {
 public:
  virtual ~ProcessInfo() = default;
  // The helper's own process id.
  virtual std::int32_t processIdentifier() = 0;
  // Bundle identifier, bundle path, executable path and pid of the helper.
  virtual HelperIdentity helperIdentity() = 0;
};

}  // namespace caretaker::platform
