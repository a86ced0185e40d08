#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_context.h"
#include "vocabulary/element.h"

// Finding the element that has the keyboard focus, with bounded retries and,
// when nothing is found, switching on the frontmost application's manual
// accessibility and looking once more.
namespace caretaker::focus {

// The attribute that asks an application to build its accessibility tree.
inline constexpr std::string_view kManualAccessibilityAttribute = "AXManualAccessibility";

// The failure of a focus step: nothing has the focus, or what has it could
// not be found out because the application stopped answering.
inline constexpr const char* kNoFocusedElementMessage = "No focused UI element.";

// Raises that failure when a call of the run went unanswered: reads that
// failed since then say nothing about the target, so no decision (a changed
// target, a field that is not editable) may be drawn from them.
void requireAnsweredReads(const run::RunContext& context);

// Pause before each attempt, in seconds; the first entry is never waited, so
// the first attempt always starts at once.
inline constexpr std::array<double, 3> kFullLookupDelays{0.0, 0.04, 0.12};
inline constexpr std::array<double, 1> kSingleLookupDelays{0.0};
inline constexpr std::array<double, 3> kManualAccessibilityRetryDelays{0.05, 0.1, 0.15};

// The focused element. `singleLookup` makes one attempt and no second lookup
// after manual accessibility. Records how the element was found, and what was
// done about manual accessibility, in `context.focusLookupState`. Throws
// HelperError invalidArguments "No focused UI element." when nothing is found.
ax::Element getFocusedElement(run::RunContext& context, bool singleLookup);

// One attempt per entry of `retryDelays`: the system-wide focus, then the
// frontmost application's focus, then its focused window's focus. Null when
// no attempt finds an element (at once for an empty list).
ax::Element lookupFocusedElement(run::RunContext& context, const std::vector<double>& retryDelays);

// Switches on "AXManualAccessibility" of application `pid`: "skipped" for no
// usable pid or the helper itself, "already_enabled", "set" or "unsupported".
std::string requestManualAccessibility(run::RunContext& context, std::int32_t pid);

}  // namespace caretaker::focus
