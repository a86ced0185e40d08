#pragma once

#include <string>

#include "ax/attribute_access.h"
#include "ax/window_accessor_cache.h"
#include "ax/window_identity.h"
#include "platform/platform.h"
#include "run/command_response.h"
#include "run/focus_lookup_state.h"

namespace caretaker::run {

// Everything one run shares: the platform, the run's focus lookup state and
// the process-wide window accessor. Created once by the entry sequence and
// passed down; there are no globals.
struct RunContext {
  explicit RunContext(platform::Platform& p)
      : platform(p), windowAccessor(p.accessibility()), access(p.accessibility()), windows(access, windowAccessor) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  platform::Platform& platform;
  FocusLookupState focusLookupState;
  ax::WindowAccessorCache windowAccessor;
  ax::AttributeAccess access;
  ax::WindowIdentity windows;

  // Whether a call of this run went unanswered: what failed to read since then
  // is unknown, not absent.
  bool callsWentUnanswered() const { return platform.accessibility().callsWentUnanswered(); }

  // "granted" when the process is trusted for accessibility now, else "denied".
  std::string permissionStatus() { return platform.accessibility().isProcessTrusted() ? "granted" : "denied"; }

  // A response with the conventions every handler follows: the helper
  // identity filled, the focus lookup fields copied as they are now.
  CommandResponse makeResponse(bool success, const std::string& permission) {
    CommandResponse r;
    r.success = success;
    r.accessibilityPermission = permission;
    r.helperIdentity = platform.process().helperIdentity();
    r.focusDiscovery = focusLookupState.discovery;
    r.manualAccessibility = focusLookupState.manualAccessibility;
    return r;
  }

  // A failure response with reason, message and method (method may be empty: absent).
  CommandResponse makeFailure(const std::string& permission, const std::string& reason, const std::string& message,
                              const std::string& usedMethod) {
    CommandResponse r = makeResponse(false, permission);
    r.reason = reason;
    r.message = message;
    if (!usedMethod.empty()) r.usedMethod = usedMethod;
    return r;
  }
};

}  // namespace caretaker::run
