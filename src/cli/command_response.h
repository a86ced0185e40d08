#pragma once

#include <optional>
#include <string>

#include "ax/range.h"
#include "focus/target_info.h"
#include "input/records.h"
#include "mutation/records.h"
#include "platform/process_info.h"

namespace caretaker::cli {

using platform::HelperIdentity;

// The one record every run writes. Optional fields are left out when absent.
struct CommandResponse {
  bool success = false;
  std::optional<std::string> reason;
  std::optional<std::string> message;  // UTF-8
  std::optional<std::string> usedMethod;
  std::string accessibilityPermission = "denied";
  std::optional<HelperIdentity> helperIdentity;
  std::optional<focus::TargetInfo> targetInfo;
  std::optional<RangePayload> selectionRange;
  std::optional<RangePayload> insertedRange;
  std::optional<mutation::CommandDetails> details;
  std::optional<input::PasteboardWriteResult> pasteboard;
  std::optional<bool> secureInputEnabled;
  std::optional<input::CapsLockStateResult> capsLock;
  std::optional<std::string> focusDiscovery;
  std::optional<std::string> manualAccessibility;
  std::optional<input::TypingResult> typing;
};

}  // namespace caretaker::cli
