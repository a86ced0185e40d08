#pragma once

#include <string>

#include "platform/process_info.h"

namespace caretaker::platform {

// The helper's identity on Linux, where there are no bundles: an empty bundle
// identifier, the executable's folder as bundle path, the resolved executable
// path (argument 0 when it cannot be resolved), the real pid.
class LinuxProcessInfo : public ProcessInfo {
 public:
  explicit LinuxProcessInfo(std::string argument0) : argument0_(std::move(argument0)) {}
  std::int32_t processIdentifier() override;
  HelperIdentity helperIdentity() override;

 private:
  std::string argument0_;
};

}  // namespace caretaker::platform
