#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ax/range.h"
#include "cli/command_response.h"
#include "cli/run_context.h"
#include "focus/resolved_insertion_target.h"
#include "focus/target_info.h"
#include "mutation/records.h"

// The diagnostic account every text command returns, and the refusal
// response built around it.
namespace caretaker::mutation {

// The details of a mutation response. The capabilities are classified from
// `targetInfo` and `currentValue`; every other field is taken as given, and
// the resolution diagnostics are present only when `resolution` is.
CommandDetails makeDetails(const std::string& chosenStrategy, const focus::TargetInfo& targetInfo,
                           std::optional<std::u16string_view> currentValue,
                           const std::optional<RangePayload>& requestedRange,
                           const std::optional<RangePayload>& insertedRange,
                           const std::optional<RangePayload>& postSelectionRange, bool caretVerified,
                           const std::optional<SpacingPolicyApplied>& spacingPolicyApplied,
                           const std::optional<std::string>& degradedReason, std::optional<bool> directTargetTrusted,
                           const std::optional<std::string>& directTargetTrustReason,
                           const std::optional<RangeVerificationDiagnostics>& rangeVerification,
                           const focus::ResolvedInsertionTarget* resolution);

// The details of an inspection: the resolution's strategy, the capabilities,
// the element's selection as the post-selection range and the resolution
// diagnostics; nothing was written, so nothing else.
CommandDetails makeInspectDetails(const focus::TargetInfo& targetInfo, const std::optional<std::u16string>& currentValue,
                                  const focus::ResolvedInsertionTarget& resolution);

// A refusal: success false with the given reason, message and method, the
// permission as it is now, the description and its selection when given,
// and the details when given.
cli::CommandResponse rejectedResponse(cli::RunContext& context, const std::string& reason, const std::string& message,
                                      const std::string& usedMethod, const std::optional<focus::TargetInfo>& targetInfo,
                                      const std::optional<CommandDetails>& details);

}  // namespace caretaker::mutation
