#include "cli/dispatcher.h"

#include "focus/element_description.h"
#include "focus/expected_target_validation.h"
#include "focus/focused_element_lookup.h"
#include "focus/insertion_target_resolution.h"
#include "input/caps_lock.h"
#include "input/paste_shortcut.h"
#include "input/pasteboard_write.h"
#include "input/typing.h"
#include "mutation/command_details.h"
#include "mutation/selection_command.h"
#include "mutation/text_mutation_engine.h"
#include "run/helper_error.h"

namespace caretaker::cli {
namespace {

constexpr const char* kAccessibilityRequired = "Accessibility permission is required.";

run::CommandResponse secureInputStatus(run::RunContext& context, const std::string& permission) {
  run::CommandResponse r = context.makeResponse(true, permission);
  r.usedMethod = "secure-input-status";
  r.secureInputEnabled = context.platform.secureInput().isSecureEventInputEnabled();
  return r;
}

run::CommandResponse permissionStatus(run::RunContext& context, const std::string& permission) {
  const bool granted = permission == "granted";
  run::CommandResponse r = context.makeResponse(granted, permission);
  r.usedMethod = "permission-status";
  if (!granted) {
    r.reason = "accessibility_denied";
    r.message = kAccessibilityRequired;
  }
  return r;
}

run::CommandResponse describeFrontmost(run::RunContext& context, const std::string& permission) {
  const auto app = context.platform.workspace().frontmostApplication();
  if (!app) return context.makeFailure(permission, "no_frontmost_application", "No frontmost application.", "frontmost-application");
  run::CommandResponse r = context.makeResponse(true, permission);
  r.usedMethod = "frontmost-application";
  r.targetInfo = focus::describeFrontmostApplication(context, *app);
  return r;
}

// The commands that act on the focused element: find it, resolve the element
// that holds the text, describe it, check it is still what the caller saw,
// then do the command's own step.
run::CommandResponse elementCommand(run::RunContext& context, const std::string& command, const run::RequestPayload& payload,
                               const std::string& permission) {
  const bool singleLookup = payload.focusLookup && *payload.focusLookup == u"single";
  const ax::Element focused = focus::getFocusedElement(context, singleLookup);
  const run::ResolvedInsertionTarget resolution = focus::resolveInsertionTarget(context, focused);
  const ax::Element& element = resolution.element;
  const run::TargetInfo target = focus::describeElement(context, element);
  // An application that stopped answering leaves blanks where its answers
  // should be: not a changed target, only one that could not be found out.
  focus::requireAnsweredReads(context);

  if (auto mismatch = focus::validateExpectedTarget(payload.expectedTarget, target)) {
    run::CommandResponse r = context.makeFailure(permission, *mismatch, "Focused element changed since the previous operation.", "");
    r.targetInfo = target;
    r.selectionRange = target.selectionRange;
    return r;
  }

  if (command == "get-focused-element" || command == "describe-focused-element") {
    const auto value = context.access.strictStringAttribute(element, "AXValue");
    focus::requireAnsweredReads(context);
    run::CommandResponse r = context.makeResponse(true, permission);
    r.usedMethod = "ax-inspect";
    r.targetInfo = target;
    r.selectionRange = target.selectionRange;
    r.details = mutation::makeInspectDetails(target, value, resolution);
    return r;
  }
  if (command == "get-selection") {
    if (!target.selectionRange) {
      run::CommandResponse r = context.makeFailure(permission, "selection_unavailable",
                                              "Focused element does not expose a selection range.", "ax-selection");
      r.targetInfo = target;
      return r;
    }
    run::CommandResponse r = context.makeResponse(true, permission);
    r.usedMethod = "ax-selection";
    r.targetInfo = target;
    r.selectionRange = target.selectionRange;
    return r;
  }
  if (command == "set-selection") {
    if (!payload.range) {
      run::CommandResponse r = context.makeFailure(permission, "missing_range", "Range payload required.", "ax-set-selection");
      r.targetInfo = target;
      r.selectionRange = target.selectionRange;
      return r;
    }
    return mutation::setSelectionResponse(context, element, target, *payload.range);
  }
  if (command == "insert-text") {
    return mutation::mutateTextResponse(context, element, target, payload.text.value_or(u""), std::nullopt, true,
                                        &resolution);
  }
  if (command == "replace-selection") {
    return mutation::mutateTextResponse(context, element, target, payload.text.value_or(u""), payload.range, false,
                                        &resolution);
  }
  throw run::HelperError::invalidArguments("Unsupported command: " + command);
}

}  // namespace

platform::PlatformUse platformUseOf(std::string_view command) {
  static constexpr std::string_view kElementCommands[] = {"get-focused-element", "describe-focused-element",
                                                          "get-selection",       "set-selection",
                                                          "insert-text",         "replace-selection"};
  static constexpr std::string_view kOtherKeyFree[] = {"secure-input-status", "permission-status",
                                                       "write-pasteboard", "describe-frontmost-application"};
  for (const std::string_view name : kElementCommands) {
    if (command == name) return {.keys = false, .focusedElement = true};
  }
  for (const std::string_view name : kOtherKeyFree) {
    if (command == name) return {.keys = false, .focusedElement = false};
  }
  return {.keys = true, .focusedElement = false};
}

run::CommandResponse handle(run::RunContext& context, const std::string& command, const run::RequestPayload& payload) {
  if (command.empty()) throw run::HelperError::invalidArguments("Expected command name.");
  const std::string permission = context.permissionStatus();

  if (command == "secure-input-status") return secureInputStatus(context, permission);
  if (command == "permission-status") return permissionStatus(context, permission);
  if (command == "write-pasteboard") {
    return input::writeConfidentialPasteboardResponse(context, payload.text.value_or(u""), payload.transient.value_or(false),
                                                      payload.sourceBundleIdentifier.value_or(u""), permission);
  }
  if (command == "get-caps-lock-state") return input::capsLockStateResponse(context, permission);
  if (command == "set-caps-lock-state") {
    if (!payload.capsLockEnabled) {
      return context.makeFailure(permission, "invalid_arguments", "Boolean payload field capsLockEnabled is required.",
                                 "caps-lock-set");
    }
    return input::setCapsLockStateResponse(context, *payload.capsLockEnabled, permission);
  }

  if (permission != "granted") {
    return context.makeFailure("denied", "accessibility_denied", kAccessibilityRequired, "");
  }

  if (command == "trigger-paste-shortcut") {
    return input::triggerPasteShortcutResponse(context, payload.preferPasteAndMatchStyle.value_or(false), payload.text,
                                               payload.pasteGuard);
  }
  if (command == "type-text") {
    return input::typeTextResponse(context, payload.text.value_or(u""), payload.expectedTarget, payload.charDelayMs,
                                   permission);
  }
  if (command == "describe-frontmost-application") return describeFrontmost(context, permission);
  return elementCommand(context, command, payload, permission);
}

}  // namespace caretaker::cli
