#include "cli/dispatcher.h"

#include "cli/helper_error.h"

namespace caretaker::cli {
namespace {

constexpr const char* kAccessibilityRequired = "Accessibility permission is required.";

CommandResponse secureInputStatus(RunContext& context, const std::string& permission) {
  CommandResponse r = context.makeResponse(true, permission);
  r.usedMethod = "secure-input-status";
  r.secureInputEnabled = context.platform.secureInput().isSecureEventInputEnabled();
  return r;
}

CommandResponse permissionStatus(RunContext& context, const std::string& permission) {
  const bool granted = permission == "granted";
  CommandResponse r = context.makeResponse(granted, permission);
  r.usedMethod = "permission-status";
  if (!granted) {
    r.reason = "accessibility_denied";
    r.message = kAccessibilityRequired;
  }
  return r;
}

}  // namespace

CommandResponse handle(RunContext& context, const std::string& command, const RequestPayload& payload) {
  if (command.empty()) throw HelperError::invalidArguments("Expected command name.");
  const std::string permission = context.permissionStatus();

  if (command == "secure-input-status") return secureInputStatus(context, permission);
  if (command == "permission-status") return permissionStatus(context, permission);

  if (permission != "granted") {
    return context.makeFailure("denied", "accessibility_denied", kAccessibilityRequired, "");
  }
  (void)payload;
  throw HelperError::invalidArguments("Unsupported command: " + command);
}

}  // namespace caretaker::cli
