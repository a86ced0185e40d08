#include "mutation/text_mutation_engine.h"

#include <string_view>
#include <utility>

#include "focus/element_description.h"
#include "focus/focused_element_lookup.h"
#include "mutation/classification.h"
#include "mutation/command_details.h"
#include "mutation/post_mutation_verification.h"
#include "mutation/range_math.h"
#include "mutation/spacing_policy.h"
#include "text/unicode.h"

namespace caretaker::mutation {
namespace {

constexpr const char* kUsedMethod = "ax-value-selection";
constexpr const char* kSelectedTextStrategy = "selected-text-replacement";
constexpr const char* kValueStrategy = "value-selection-replacement";

// A refusal before anything is written.
struct Refusal {
  const char* reason;
  const char* message;
  const char* strategy;
  const char* degradedReason;  // null: none
};

constexpr Refusal kNotEditable{"target_not_editable", "Focused element is not editable.", "rejected-not-editable",
                               nullptr};
constexpr Refusal kSecureField{"secure_field", "Secure text fields are not supported.", "rejected-secure-field",
                               nullptr};
constexpr Refusal kCautiousEditor{
    "rich_editor_cautious_skip", "Focused target looks like web or rich editor content; skipping direct AX mutation.",
    "cautious-skip-rich-editor", "rich_editor_cautious_skip"};
constexpr Refusal kValueNotSettable{"value_not_settable", "Focused element does not allow value replacement.",
                                    "no-value-write-capability", nullptr};
constexpr Refusal kValueUnavailable{"value_unavailable", "Focused element does not expose a writable string value.",
                                    "missing-string-value", nullptr};
constexpr Refusal kSelectionUnavailable{"selection_unavailable", "Selection range unavailable.",
                                        "missing-selection-range", nullptr};
constexpr Refusal kInvalidRange{"invalid_range", "Selection range is outside the current value.",
                                "invalid-selection-range", nullptr};
constexpr Refusal kMultiline{"multiline_paste_first",
                             "Multi-line field: no direct AX write (formatting would be lost); paste instead.",
                             "rejected-multiline-paste-first", nullptr};

constexpr const char* kSentUnverifiedReason = "selected_text_sent_unverified";
constexpr const char* kSentUnverifiedMessage =
    "Selected-text insertion was accepted but not confirmed; no second write.";

std::optional<std::string> optionalText(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<std::u16string_view> viewOf(const std::optional<ax::SharedText>& text) {
  return text ? std::optional<std::u16string_view>(**text) : std::nullopt;
}

// What the field is expected to look like after the write.
struct PlannedWrite {
  RangePayload activeRange;
  std::u16string insertText;
  std::optional<run::SpacingPolicyApplied> spacing;
  ax::SharedText expectedValue;  // shared with the value write, never copied
  RangePayload insertedRange;
  RangePayload expectedCaretRange;
};

PlannedWrite planWrite(std::u16string_view currentValue, const RangePayload& activeRange, const std::u16string& text,
                       bool applySpacingPolicy) {
  PlannedWrite plan;
  plan.activeRange = activeRange;
  if (applySpacingPolicy) {
    run::PreparedInsertion prepared = prepareInsertion(text, currentValue, activeRange);
    plan.insertText = std::move(prepared.text);
    plan.spacing = std::move(prepared.spacing);
  } else {
    plan.insertText = text;
  }
  plan.expectedValue = ax::shareText(replaceRange(currentValue, activeRange, plan.insertText));
  const auto insertedLength = static_cast<std::int64_t>(plan.insertText.size());
  plan.insertedRange = RangePayload{activeRange.location, insertedLength};
  // The range fits the value, so location + length stays far from overflow.
  plan.expectedCaretRange = RangePayload{activeRange.location + insertedLength, 0};
  return plan;
}

run::CommandResponse refuse(run::RunContext& context, const Refusal& refusal, const run::TargetInfo& targetInfo,
                            std::optional<std::u16string_view> currentValue,
                            const std::optional<RangePayload>& activeRange,
                            const std::optional<run::SpacingPolicyApplied>& spacing,
                            const run::ResolvedInsertionTarget* resolution) {
  run::CommandDetails details = makeDetails(refusal.strategy, targetInfo, currentValue, activeRange, std::nullopt,
                                       targetInfo.selectionRange, false, spacing, optionalText(refusal.degradedReason),
                                       std::nullopt, std::nullopt, std::nullopt, resolution);
  return rejectedResponse(context, refusal.reason, refusal.message, kUsedMethod, targetInfo, details);
}

// A failure after a write, with a description taken after it.
run::CommandResponse failedAfterWrite(run::RunContext& context, const std::string& reason, const std::string& message,
                                      run::TargetInfo fresh, run::CommandDetails details) {
  run::CommandResponse response = context.makeFailure(context.permissionStatus(), reason, message, kUsedMethod);
  response.selectionRange = fresh.selectionRange;
  response.targetInfo = std::move(fresh);
  response.details = std::move(details);
  return response;
}

// How a completed write turned out.
struct Outcome {
  bool success = false;
  std::optional<std::string> reason;
  std::optional<std::string> message;
  std::optional<std::string> degradedReason;
  std::optional<bool> directTargetTrusted;
  std::optional<std::string> directTargetTrustReason;
};

Outcome outcomeOf(const PostMutationVerification& verification, const std::string& strategy,
                  const std::optional<std::string>& caretFailure, bool selectionSettable) {
  if (verification.valueVerified && verification.caretVerified) {
    return {true, std::nullopt, std::nullopt, std::nullopt, true, "post_value_verified"};
  }
  if (verification.valueVerified) {
    std::string degraded = caretFailure          ? *caretFailure
                           : selectionSettable ? "post_selection_mismatch"
                                               : "selection_not_settable";
    return {true, "cursor_unverified", "Text inserted, but the post-insert caret position could not be verified.",
            std::move(degraded), true, "post_value_verified"};
  }
  if (verification.plausibleInsertion) {
    return {true, "post_value_unverified", "Text inserted, but the post-insert value could only be plausibly verified.",
            "post_value_unverified", true, "post_range_verified"};
  }
  if (verification.proxyPatternDetected) {
    return {false, "target_proxy_unresolved",
            "AX mutation completed, but post-insert verification still indicates an unresolved proxy target.",
            "target_proxy_unresolved", false, "post_verification_proxy_pattern"};
  }
  const std::string unverified = strategy == kSelectedTextStrategy ? kSentUnverifiedReason : "post_value_unverified";
  return {false, unverified, "AX mutation completed but the post-insert value could not be verified.", unverified,
          std::nullopt, std::nullopt};
}

}  // namespace

SelectedTextInsertion insertViaSelectedText(run::RunContext& context, const ax::Element& element,
                                            const run::TargetInfo& targetInfo, const RangePayload& range,
                                            const std::u16string& text, const std::u16string& originalValue,
                                            const std::u16string& expectedValue) {
  if (!targetInfo.supportsSelectedTextSet || !targetInfo.supportsSelectionSet) return SelectedTextInsertion::notWritten;
  if (targetInfo.selectionRange != range && context.access.setSelectionRangeAttribute(element, range)) {
    return SelectedTextInsertion::notWritten;
  }
  const ax::AXError written =
      context.access.api().setAttributeValue(element, "AXSelectedText", ax::Value::makeString(text));

  std::optional<ax::SharedText> lastRead;
  for (const double wait : kSelectedTextReadBackWaits) {
    if (wait > 0) context.platform.clock().sleep(wait);
    lastRead = context.access.strictSharedStringAttribute(element, "AXValue");
    if (lastRead && text::canonicallyEqual(**lastRead, expectedValue)) return SelectedTextInsertion::applied;
  }
  // A refusal is believed only when the value is visibly untouched and the
  // application answered every call; an accepted write, an unanswered one, an
  // unreadable value or a changed one may still hold the text, and writing
  // again could insert it twice.
  if (written != ax::kAXErrorSuccess && !context.callsWentUnanswered() && lastRead &&
      text::canonicallyEqual(**lastRead, originalValue)) {
    return SelectedTextInsertion::notWritten;
  }
  return SelectedTextInsertion::sentUnverified;
}

run::CommandResponse mutateTextResponse(run::RunContext& context, const ax::Element& element,
                                        const run::TargetInfo& targetInfo, const std::u16string& text,
                                        const std::optional<RangePayload>& requestedRange, bool applySpacingPolicy,
                                        const run::ResolvedInsertionTarget* resolution) {
  const std::optional<ax::SharedText> currentValue = context.access.strictSharedStringAttribute(element, "AXValue");
  // Nothing is written yet: a value that went unanswered is no reason to
  // refuse the field, and no base to write on.
  focus::requireAnsweredReads(context);
  const bool cautious = isCautiousEditorTarget(targetInfo);
  const std::optional<RangePayload> activeRange = requestedRange ? requestedRange : targetInfo.selectionRange;

  const Refusal* refusal = nullptr;
  if (!targetInfo.editable) {
    refusal = &kNotEditable;
  } else if (targetInfo.secure) {
    refusal = &kSecureField;
  } else if (cautious) {
    refusal = &kCautiousEditor;
  } else if (!targetInfo.supportsValueSet) {
    refusal = &kValueNotSettable;
  } else if (!currentValue) {
    refusal = &kValueUnavailable;
  } else if (!activeRange) {
    refusal = &kSelectionUnavailable;
  } else if (!activeRangeFits(*activeRange, static_cast<std::int64_t>((*currentValue)->size()))) {
    refusal = &kInvalidRange;
  }
  if (refusal) {
    return refuse(context, *refusal, targetInfo, viewOf(currentValue), activeRange, std::nullopt, resolution);
  }

  PlannedWrite plan = planWrite(**currentValue, *activeRange, text, applySpacingPolicy);

  // Text areas and views hold formatted text that a value write would flatten.
  if (!isSingleLinePlainTextRole(targetInfo.role)) {
    return refuse(context, kMultiline, targetInfo, viewOf(currentValue), activeRange, plan.spacing, resolution);
  }

  std::string strategy = kSelectedTextStrategy;
  const SelectedTextInsertion selectedText = insertViaSelectedText(
      context, element, targetInfo, plan.activeRange, plan.insertText, **currentValue, *plan.expectedValue);
  if (selectedText == SelectedTextInsertion::sentUnverified) {
    run::TargetInfo fresh = focus::describeElement(context, element);
    const std::optional<ax::SharedText> freshValue = context.access.strictSharedStringAttribute(element, "AXValue");
    run::CommandDetails details =
        makeDetails(kSelectedTextStrategy, fresh, viewOf(freshValue), plan.activeRange, plan.insertedRange,
                    fresh.selectionRange, false, plan.spacing, std::string(kSentUnverifiedReason), std::nullopt,
                    std::nullopt, std::nullopt, resolution);
    return failedAfterWrite(context, kSentUnverifiedReason, kSentUnverifiedMessage, std::move(fresh),
                            std::move(details));
  }
  if (selectedText == SelectedTextInsertion::notWritten) {
    strategy = kValueStrategy;
    // The written value shares the expected text: a large field is not copied.
    const ax::AXError result =
        context.access.api().setAttributeValue(element, "AXValue", ax::Value::makeString(plan.expectedValue));
    if (result != ax::kAXErrorSuccess) {
      run::TargetInfo fresh = focus::describeElement(context, element);
      run::CommandDetails details =
          makeDetails(kValueStrategy, fresh, viewOf(currentValue), plan.activeRange, plan.insertedRange,
                      fresh.selectionRange, false, plan.spacing, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, resolution);
      return failedAfterWrite(context, "value_set_failed",
                              "AX error " + std::to_string(result) + " while replacing value.", std::move(fresh),
                              std::move(details));
    }
  }

  std::optional<std::string> caretFailure;
  if (targetInfo.supportsSelectionSet) {
    caretFailure = context.access.setSelectionRangeAttribute(element, plan.expectedCaretRange);
  }

  PostMutationVerification verification =
      verifyPostMutationState(context, element, **currentValue, plan.activeRange, plan.insertedRange,
                              *plan.expectedValue, plan.expectedCaretRange);
  Outcome outcome = outcomeOf(verification, strategy, caretFailure, targetInfo.supportsSelectionSet);

  run::CommandResponse response = context.makeResponse(outcome.success, context.permissionStatus());
  response.reason = outcome.reason;
  response.message = outcome.message;
  response.usedMethod = kUsedMethod;
  response.insertedRange = plan.insertedRange;
  response.details = makeDetails(strategy, verification.refreshed, viewOf(verification.postValue), plan.activeRange,
                                 plan.insertedRange, verification.refreshed.selectionRange,
                                 outcome.success && verification.caretVerified, plan.spacing, outcome.degradedReason,
                                 outcome.directTargetTrusted, outcome.directTargetTrustReason,
                                 verification.rangeVerification, resolution);
  response.selectionRange = verification.refreshed.selectionRange;
  response.targetInfo = std::move(verification.refreshed);
  return response;
}

run::CommandResponse insertTextResponse(run::RunContext& context, const ax::Element& element,
                                        const run::TargetInfo& targetInfo, const std::u16string& text,
                                        const run::ResolvedInsertionTarget* resolution) {
  return mutateTextResponse(context, element, targetInfo, text, std::nullopt, true, resolution);
}

run::CommandResponse replaceSelectionResponse(run::RunContext& context, const ax::Element& element,
                                              const run::TargetInfo& targetInfo, const std::u16string& text,
                                              const std::optional<RangePayload>& requestedRange,
                                              const run::ResolvedInsertionTarget* resolution) {
  return mutateTextResponse(context, element, targetInfo, text, requestedRange, false, resolution);
}

}  // namespace caretaker::mutation
