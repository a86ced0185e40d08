#include "mutation/command_details.h"

#include "focus/insertion_target_resolution.h"
#include "mutation/classification.h"

namespace caretaker::mutation {

CommandDetails makeDetails(const std::string& chosenStrategy, const focus::TargetInfo& targetInfo,
                           std::optional<std::u16string_view> currentValue,
                           const std::optional<RangePayload>& requestedRange,
                           const std::optional<RangePayload>& insertedRange,
                           const std::optional<RangePayload>& postSelectionRange, bool caretVerified,
                           const std::optional<SpacingPolicyApplied>& spacingPolicyApplied,
                           const std::optional<std::string>& degradedReason, std::optional<bool> directTargetTrusted,
                           const std::optional<std::string>& directTargetTrustReason,
                           const std::optional<RangeVerificationDiagnostics>& rangeVerification,
                           const focus::ResolvedInsertionTarget* resolution) {
  CommandDetails details;
  details.chosenStrategy = chosenStrategy;
  details.targetCapabilities = targetCapabilities(targetInfo, currentValue);
  details.requestedRange = requestedRange;
  details.insertedRange = insertedRange;
  details.postSelectionRange = postSelectionRange;
  details.caretVerified = caretVerified;
  details.spacingPolicyApplied = spacingPolicyApplied;
  details.degradedReason = degradedReason;
  details.directTargetTrusted = directTargetTrusted;
  details.directTargetTrustReason = directTargetTrustReason;
  details.rangeVerification = rangeVerification;
  details.resolutionDiagnostics = focus::resolutionDiagnostics(resolution);
  return details;
}

CommandDetails makeInspectDetails(const focus::TargetInfo& targetInfo, const std::optional<std::u16string>& currentValue,
                                  const focus::ResolvedInsertionTarget& resolution) {
  CommandDetails details;
  details.chosenStrategy = resolution.strategy;
  details.targetCapabilities = targetCapabilities(targetInfo, currentValue);
  details.postSelectionRange = targetInfo.selectionRange;
  details.caretVerified = false;
  details.resolutionDiagnostics = focus::resolutionDiagnostics(&resolution);
  return details;
}

cli::CommandResponse rejectedResponse(cli::RunContext& context, const std::string& reason, const std::string& message,
                                      const std::string& usedMethod, const std::optional<focus::TargetInfo>& targetInfo,
                                      const std::optional<CommandDetails>& details) {
  cli::CommandResponse response = context.makeFailure(context.permissionStatus(), reason, message, usedMethod);
  if (targetInfo) {
    response.targetInfo = targetInfo;
    response.selectionRange = targetInfo->selectionRange;
  }
  response.details = details;
  return response;
}

}  // namespace caretaker::mutation
