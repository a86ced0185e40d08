#pragma once

#include <array>
#include <optional>
#include <string>

#include "ax/element.h"
#include "ax/range.h"
#include "cli/command_response.h"
#include "cli/run_context.h"
#include "focus/resolved_insertion_target.h"
#include "focus/target_info.h"

// Writing text into another application's field through the accessibility
// API: refuse where a direct write is unsafe, write once, place the caret,
// re-read, and say how far the result could be verified.
namespace caretaker::mutation {

// What became of a write of "AXSelectedText".
enum class SelectedTextInsertion {
  applied,         // the value read back as expected
  sentUnverified,  // the write may have landed, so no second write may follow
  notWritten,      // nothing was written; the whole value may be written instead
};

// Pause before each read-back of the value after a selected-text write, in
// seconds; a zero pause is not taken.
inline constexpr std::array<double, 4> kSelectedTextReadBackWaits{0.0, 0.012, 0.035, 0.1};

// Replaces `requestedRange` of the element's value (or its selection when no
// range is given) with `text`, with the automatic spacing when
// `applySpacingPolicy` is set. Every outcome, refusals included, is a
// complete response with method "ax-value-selection" and details; nothing is
// thrown. `resolution` may be null; it only feeds the details.
cli::CommandResponse mutateTextResponse(cli::RunContext& context, const ax::Element& element,
                                        const focus::TargetInfo& targetInfo, const std::u16string& text,
                                        const std::optional<RangePayload>& requestedRange, bool applySpacingPolicy,
                                        const focus::ResolvedInsertionTarget* resolution);

// "insert-text": at the caret, replacing any selection, with spacing.
cli::CommandResponse insertTextResponse(cli::RunContext& context, const ax::Element& element,
                                        const focus::TargetInfo& targetInfo, const std::u16string& text,
                                        const focus::ResolvedInsertionTarget* resolution);

// "replace-selection": the given range, else the selection, without spacing.
cli::CommandResponse replaceSelectionResponse(cli::RunContext& context, const ax::Element& element,
                                              const focus::TargetInfo& targetInfo, const std::u16string& text,
                                              const std::optional<RangePayload>& requestedRange,
                                              const focus::ResolvedInsertionTarget* resolution);

// Selects `range` when it is not already the selection, sets "AXSelectedText"
// to `text` and reads the value back four times (after 0, 0.012, 0.035 and
// 0.1 s). `applied` as soon as a read equals `expectedValue`; `notWritten`
// when the strategy is impossible or the write was refused and the value
// still equals `originalValue`; otherwise `sentUnverified`.
SelectedTextInsertion insertViaSelectedText(cli::RunContext& context, const ax::Element& element,
                                            const focus::TargetInfo& targetInfo, const RangePayload& range,
                                            const std::u16string& text, const std::u16string& originalValue,
                                            const std::u16string& expectedValue);

}  // namespace caretaker::mutation
