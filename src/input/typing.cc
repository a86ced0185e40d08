#include "input/typing.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>

#include "text/unicode.h"

namespace caretaker::input {
namespace {

constexpr std::int64_t kTypingDefaultCharDelayMs = 4;
constexpr std::int64_t kTypingMaxCharDelayMs = 50;

constexpr std::uint16_t kEscapeKeyCode = 53;
constexpr const char* kUsedMethod = "cg-event-unicode-typing";

// Characters sent as their own key rather than as a Unicode string.
constexpr std::array<std::pair<std::u16string_view, std::uint16_t>, 4> kNamedKeys{{
    {u"\n", 36},
    {u"\r\n", 36},
    {u"\r", 36},
    {u"\t", 48},
}};

std::optional<std::uint16_t> namedKeyCode(std::u16string_view character) {
  for (const auto& [text, keyCode] : kNamedKeys) {
    if (character == text) return keyCode;
  }
  return std::nullopt;
}

double pauseSeconds(std::optional<std::int64_t> charDelayMs) {
  std::int64_t ms = charDelayMs.value_or(kTypingDefaultCharDelayMs);
  if (ms < 1) ms = 0;
  return static_cast<double>(std::min(ms, kTypingMaxCharDelayMs)) / 1000.0;
}

std::int64_t elapsedMs(run::RunContext& context, std::int64_t startNanos) {
  return (context.platform.clock().nowNanoseconds() - startNanos) / 1'000'000;
}

}  // namespace

bool escapeKeyIsDown(run::RunContext& context) {
  return context.platform.keyboard().keyState(platform::EventSourceState::hidSystemState, kEscapeKeyCode);
}

std::optional<std::string> typingAbortReason(run::RunContext& context, std::int32_t expectedPid,
                                             std::optional<std::uint32_t> expectedWindowId) {
  // Secure input wins over the other reasons but is asked last: the key goes
  // out right after this, and a password field that takes the focus in the
  // meantime must be seen (the focus and window reads take milliseconds).
  std::optional<std::string> reason;
  if (escapeKeyIsDown(context)) {
    reason = "escape_pressed";
  } else if (const auto focusedPid = context.windows.focusedApplicationPid(); !focusedPid || *focusedPid != expectedPid) {
    reason = "focus_changed";
  } else if (expectedWindowId) {
    const auto focusedWindow = context.windows.focusedWindowId(expectedPid);
    if (focusedWindow && *focusedWindow != *expectedWindowId) reason = "focus_changed";
  }
  if (context.platform.secureInput().isSecureEventInputEnabled()) return "secure_input";
  return reason;
}

bool postKey(run::RunContext& context, const platform::EventSource& source, std::optional<std::uint16_t> keyCode,
             std::u16string_view units) {
  platform::KeyboardEvents& keyboard = context.platform.keyboard();
  const std::uint16_t code = keyCode.value_or(0);
  const std::unique_ptr<platform::KeyEvent> down = keyboard.createKeyboardEvent(source, code, true);
  if (!down) return false;
  const std::unique_ptr<platform::KeyEvent> up = keyboard.createKeyboardEvent(source, code, false);
  if (!up) return false;
  for (platform::KeyEvent* event : {down.get(), up.get()}) {
    event->setFlags(0);
    if (!keyCode) event->setUnicodeString(units);
  }
  // A key-down that could not go out as the bare key sent nothing; its
  // key-up then has nothing to release.
  if (!keyboard.post(*down, platform::kHIDEventTap)) return false;
  return keyboard.post(*up, platform::kHIDEventTap);
}

run::CommandResponse typeTextResponse(run::RunContext& context, const std::u16string& text,
                                      const std::optional<run::ExpectedTargetPayload>& expectedTarget,
                                      std::optional<std::int64_t> charDelayMs, const std::string& permission) {
  const std::int64_t startNanos = context.platform.clock().nowNanoseconds();
  run::TypingResult typing;
  typing.totalUnits = static_cast<std::int64_t>(text.size());

  auto finish = [&](run::CommandResponse response) {
    response.usedMethod = kUsedMethod;
    typing.durationMs = elapsedMs(context, startNanos);
    response.typing = typing;
    return response;
  };
  auto failure = [&](const char* reason, const std::string& message) {
    return finish(context.makeFailure(permission, reason, message, kUsedMethod));
  };

  // A pid beyond the 32-bit range names no process; narrowing it would wrap
  // it onto some other process, so it counts as no pid at all.
  const std::optional<std::int64_t> pid = expectedTarget ? expectedTarget->pid : std::nullopt;
  if (!pid || *pid < 1 || *pid > std::numeric_limits<std::int32_t>::max()) {
    return failure("invalid_arguments", "expectedTarget.pid is required for typing.");
  }
  // A window id beyond the 32-bit range can name no window; ignoring it would
  // type into whatever window has the focus, so it is refused.
  const std::optional<std::int64_t> windowId = expectedTarget->windowId;
  if (windowId && *windowId > std::numeric_limits<std::uint32_t>::max()) {
    return failure("invalid_arguments", "expectedTarget.windowId is not a valid window number.");
  }
  const auto expectedPid = static_cast<std::int32_t>(*pid);
  const std::optional<std::uint32_t> expectedWindowId =
      windowId && *windowId >= 1 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*windowId)) : std::nullopt;

  context.platform.keyboard().announceText(text);
  std::unique_ptr<platform::EventSource> source =
      context.platform.keyboard().createEventSource(platform::EventSourceState::hidSystemState);
  if (!source) return failure("event_source_unavailable", "CGEvent source could not be created.");

  const double pause = pauseSeconds(charDelayMs);
  std::optional<std::string> abortReason;
  for (const std::u16string_view character : text::graphemeClusters(text)) {
    abortReason = typingAbortReason(context, expectedPid, expectedWindowId);
    if (abortReason) break;
    const std::optional<std::uint16_t> keyCode = namedKeyCode(character);
    if (!postKey(context, *source, keyCode, keyCode ? std::u16string_view() : character)) {
      // A key the platform held back at the last instant, because the focus
      // moved into a password field as it went, is reported as that move.
      abortReason = typingAbortReason(context, expectedPid, expectedWindowId).value_or("event_failed");
      break;
    }
    typing.typedUnits += static_cast<std::int64_t>(character.size());
    typing.typedCharacters += 1;
    context.platform.clock().pauseAfterCharacter(pause);
  }
  source.reset();

  typing.abortReason = abortReason;
  if (!abortReason) return finish(context.makeResponse(true, permission));
  if (*abortReason == "event_failed") return failure("typing_aborted", "Keyboard event could not be created.");
  return failure("typing_aborted", "Typing stopped: " + *abortReason + ".");
}

}  // namespace caretaker::input
