#include "input/paste_shortcut.h"

#include <cstdint>
#include <memory>

#include "focus/element_description.h"
#include "focus/expected_target_validation.h"
#include "text/unicode.h"

namespace caretaker::input {
namespace {

constexpr std::uint16_t kVKeyCode = 9;
constexpr std::uint64_t kPasteFlags = platform::kEventFlagMaskCommand;
constexpr std::uint64_t kPasteAndMatchStyleFlags =
    platform::kEventFlagMaskCommand | platform::kEventFlagMaskAlternate | platform::kEventFlagMaskShift;
constexpr double kKeyDownToUpPauseSeconds = 0.01;

constexpr const char* kUsedMethod = "cg-event-paste-shortcut";
constexpr const char* kUsedMethodGuarded = "cg-event-paste-shortcut-guarded";

constexpr const char* kSecureInputActive = "secure_input_active";
constexpr const char* kTargetChanged = "target_changed_before_paste";

// Whether the frontmost application T is the one the guard names, before the
// finer fingerprint comparison: a positive pid and a bundle identifier are
// required and must match, and a positive window id needs a known window.
bool passesPreCheck(const run::ExpectedTargetPayload& expected, const run::TargetInfo& frontmost) {
  if (!expected.pid || *expected.pid <= 0) return false;
  if (!expected.bundleIdentifier || expected.bundleIdentifier->empty()) return false;
  if (*expected.pid != static_cast<std::int64_t>(frontmost.pid)) return false;
  if (!text::canonicallyEqual(*expected.bundleIdentifier, frontmost.bundleIdentifier)) return false;
  const bool windowExpected = expected.windowId && *expected.windowId > 0;
  const bool windowKnown = frontmost.windowId && *frontmost.windowId != 0;
  return !windowExpected || windowKnown;
}

}  // namespace

std::optional<PasteGuardRejection> pasteGuardRejection(run::RunContext& context,
                                                       const run::ExpectedTargetPayload& expected) {
  if (context.platform.secureInput().isSecureEventInputEnabled()) return PasteGuardRejection{kSecureInputActive, {}};
  const std::optional<platform::RunningApplication> app = context.platform.workspace().frontmostApplication();
  if (!app) return PasteGuardRejection{kTargetChanged, {}};
  run::TargetInfo frontmost = focus::describeFrontmostApplication(context, *app);
  if (!passesPreCheck(expected, frontmost) || focus::validateExpectedTarget(expected, frontmost)) {
    return PasteGuardRejection{kTargetChanged, std::move(frontmost)};
  }
  return std::nullopt;
}

run::CommandResponse triggerPasteShortcutResponse(run::RunContext& context, bool preferPasteAndMatchStyle,
                                                  const std::optional<std::u16string>& expectedText,
                                                  const std::optional<run::ExpectedTargetPayload>& pasteGuard) {
  // The permission is read once the outcome is known.
  auto failure = [&](const std::string& reason, const std::string& message) {
    return context.makeFailure(context.permissionStatus(), reason, message, kUsedMethod);
  };

  platform::KeyboardEvents& keyboard = context.platform.keyboard();
  const std::unique_ptr<platform::EventSource> source =
      keyboard.createEventSource(platform::EventSourceState::combinedSessionState);
  if (!source) return failure("event_source_unavailable", "CGEvent source could not be created.");

  const std::uint64_t flags = preferPasteAndMatchStyle ? kPasteAndMatchStyleFlags : kPasteFlags;
  std::unique_ptr<platform::KeyEvent> down = keyboard.createKeyboardEvent(*source, kVKeyCode, true);
  std::unique_ptr<platform::KeyEvent> up = down ? keyboard.createKeyboardEvent(*source, kVKeyCode, false) : nullptr;
  if (!down || !up) return failure("keyboard_event_unavailable", "CGEvent keyboard events could not be created.");

  if (expectedText) {
    const std::optional<std::u16string> current =
        context.platform.pasteboard().stringForType(platform::kPasteboardTypeString);
    if (!current || !text::canonicallyEqual(*current, *expectedText)) {
      return failure("clipboard_changed_before_paste", "Clipboard ownership changed; no paste shortcut was posted.");
    }
  }

  if (pasteGuard) {
    if (std::optional<PasteGuardRejection> rejection = pasteGuardRejection(context, *pasteGuard)) {
      run::CommandResponse response =
          failure(rejection->reason, rejection->reason == kSecureInputActive
                                         ? "Secure keyboard input is active; no paste shortcut was posted."
                                         : "Frontmost application or window changed; no paste shortcut was posted.");
      response.targetInfo = std::move(rejection->targetInfo);
      return response;
    }
  }

  // The guard's description of the front application takes milliseconds; a
  // password field that took the focus meanwhile is caught right before the
  // chord goes out.
  if (pasteGuard && context.platform.secureInput().isSecureEventInputEnabled()) {
    return failure(kSecureInputActive, "Secure keyboard input is active; no paste shortcut was posted.");
  }

  down->setFlags(flags);
  up->setFlags(flags);
  // A chord that could not go out as it is (a modifier the user holds that
  // cannot be let go) is not posted at all. One the platform held back at
  // the last instant, because a password field took the focus as it went,
  // is reported as secure input.
  if (!keyboard.post(*down, platform::kHIDEventTap)) {
    if (pasteGuard && context.platform.secureInput().isSecureEventInputEnabled()) {
      return failure(kSecureInputActive, "Secure keyboard input is active; no paste shortcut was posted.");
    }
    return failure("keyboard_event_unavailable", "CGEvent keyboard events could not be created.");
  }
  context.platform.clock().sleep(kKeyDownToUpPauseSeconds);
  keyboard.post(*up, platform::kHIDEventTap);

  run::CommandResponse response = context.makeResponse(true, context.permissionStatus());
  response.usedMethod = pasteGuard ? kUsedMethodGuarded : kUsedMethod;
  return response;
}

}  // namespace caretaker::input
