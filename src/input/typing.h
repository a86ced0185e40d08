#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard_events.h"
#include "run/command_response.h"
#include "run/request_payload.h"
#include "run/run_context.h"

namespace caretaker::input {

// "type-text": posts one key-down/key-up pair per user-perceived character of
// `text`, pausing after each, and stops before a character as soon as secure
// input is on, Escape is held, or the focus left the expected application or
// window. The expected target must name a pid (1..2147483647); its window id,
// when positive, must be a window number (at most 4294967295). The response
// always carries `typing` with the counters of what was posted.
run::CommandResponse typeTextResponse(run::RunContext& context, const std::u16string& text,
                                      const std::optional<run::ExpectedTargetPayload>& expectedTarget,
                                      std::optional<std::int64_t> charDelayMs, const std::string& permission);

// Why typing must stop before the next character ("secure_input",
// "escape_pressed", "focus_changed"), or nothing. A focused window whose
// number cannot be read never stops typing.
std::optional<std::string> typingAbortReason(run::RunContext& context, std::int32_t expectedPid,
                                             std::optional<std::uint32_t> expectedWindowId);

// Whether Escape is down in the HID system state.
bool escapeKeyIsDown(run::RunContext& context);

// Posts one key press (down, then up) with empty flags: the key `keyCode`, or
// key 0 carrying `units` when no key code is given. Posts nothing and returns
// false when either event cannot be created, or when the key-down could not
// go out as the bare key (nothing was typed then).
bool postKey(run::RunContext& context, const platform::EventSource& source, std::optional<std::uint16_t> keyCode,
             std::u16string_view units = {});

}  // namespace caretaker::input
