#include "mutation/text_mutation_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mutation/field_scenes.h"
#include "run/helper_error.h"

namespace caretaker::mutation {
namespace {

using namespace testing;  // the field scenes and their tweaks

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr const char* kMethod = "ax-value-selection";

// One command as the dispatcher would forward it.
struct Request {
  std::u16string text;
  bool insert = true;                 // "insert-text"; else "replace-selection"
  std::optional<RangePayload> range;  // "replace-selection" only
};

Request insertText(std::u16string text) { return {std::move(text), true, std::nullopt}; }
Request replaceRange(std::u16string text, std::optional<RangePayload> range) {
  return {std::move(text), false, range};
}

run::CommandResponse runRequest(FieldRun& f, const Request& request) {
  if (request.insert) return insertTextResponse(*f.run.context, f.element, f.info, request.text, &f.resolution);
  return replaceSelectionResponse(*f.run.context, f.element, f.info, request.text, request.range, &f.resolution);
}

// ---------------------------------------------------------------------------
// Refusals: nothing is written, the description passed in is reported.

struct RefusalCase {
  const char* name;
  json scene;
  Request request;
  std::string reason;
  std::string message;
  std::string strategy;
  std::optional<std::string> degradedReason;
  std::optional<RangePayload> requestedRange;  // the active range in the details
};

SceneTweak insideWebContent() {
  return [](json& s) {
    s["elements"]["web"] = {{"pid", 501},
                            {"attributes", {{"AXRole", "AXWebArea"}, {"AXParent", {{"element", "window"}}}}}};
    fieldOf(s)["attributes"]["AXParent"] = {{"element", "web"}};
  };
}

TEST(TextMutationEngine, RefusesUnsafeTargetsInOrderWithoutWriting) {
  const std::string notEditable = "Focused element is not editable.";
  const std::string secure = "Secure text fields are not supported.";
  const std::string cautious = "Focused target looks like web or rich editor content; skipping direct AX mutation.";
  const std::string notSettableMessage = "Focused element does not allow value replacement.";
  const std::string noValue = "Focused element does not expose a writable string value.";
  const std::string noSelection = "Selection range unavailable.";
  const std::string outside = "Selection range is outside the current value.";
  const RangePayload caret{2, 0};

  const std::vector<RefusalCase> cases = {
      {"password field that says it is not editable",
       textFieldScene("AXSecureTextField", "secret", json::array({6, 0}), {fieldAttribute("AXEditable", false)}),
       insertText(u"x"), "target_not_editable", notEditable, "rejected-not-editable", std::nullopt, RangePayload{6, 0}},
      {"editable password field whose value is not settable",
       singleLineField("secret", json::array({6, 0}),
                       {fieldAttribute("AXSubrole", "AXSecureTextField"), notSettable("AXValue")}),
       insertText(u"x"), "secure_field", secure, "rejected-secure-field", std::nullopt, RangePayload{6, 0}},
      {"browser field described as a rich text editor, value not settable",
       singleLineField("Hi", json::array({2, 0}),
                       {inApplication("com.google.Chrome"), fieldAttribute("AXDescription", "Rich text editor"),
                        notSettable("AXValue")}),
       insertText(u"x"), "rich_editor_cautious_skip", cautious, "cautious-skip-rich-editor",
       "rich_editor_cautious_skip", caret},
      {"native field inside web content", singleLineField("Hi", json::array({2, 0}), {insideWebContent()}),
       insertText(u"x"), "rich_editor_cautious_skip", cautious, "cautious-skip-rich-editor",
       "rich_editor_cautious_skip", caret},
      {"value not settable and absent", singleLineField(nullptr, nullptr, {notSettable("AXValue")}), insertText(u"x"),
       "value_not_settable", notSettableMessage, "no-value-write-capability", std::nullopt, std::nullopt},
      {"value is a number", singleLineField("Hi", json::array({2, 0}), {fieldAttribute("AXValue", 42)}),
       insertText(u"x"), "value_unavailable", noValue, "missing-string-value", std::nullopt, caret},
      {"no value and no selection", singleLineField(nullptr, nullptr), insertText(u"x"), "value_unavailable", noValue,
       "missing-string-value", std::nullopt, std::nullopt},
      {"insert without a selection", singleLineField("Hi", nullptr), insertText(u"x"), "selection_unavailable",
       noSelection, "missing-selection-range", std::nullopt, std::nullopt},
      {"replace without range or selection", singleLineField("Hi", nullptr), replaceRange(u"x", std::nullopt),
       "selection_unavailable", noSelection, "missing-selection-range", std::nullopt, std::nullopt},
      {"selection past the end", singleLineField("Hi", json::array({3, 0})), insertText(u"x"), "invalid_range",
       outside, "invalid-selection-range", std::nullopt, RangePayload{3, 0}},
      {"range past the end", singleLineField("Hi", json::array({2, 0})), replaceRange(u"x", RangePayload{3, 0}),
       "invalid_range", outside, "invalid-selection-range", std::nullopt, RangePayload{3, 0}},
      {"range ending past the end", singleLineField("Hi", json::array({2, 0})), replaceRange(u"x", RangePayload{1, 2}),
       "invalid_range", outside, "invalid-selection-range", std::nullopt, RangePayload{1, 2}},
      {"negative location", singleLineField("Hi", json::array({2, 0})), replaceRange(u"x", RangePayload{-1, 0}),
       "invalid_range", outside, "invalid-selection-range", std::nullopt, RangePayload{-1, 0}},
      {"negative length", singleLineField("Hi", json::array({2, 0})), replaceRange(u"x", RangePayload{0, -1}),
       "invalid_range", outside, "invalid-selection-range", std::nullopt, RangePayload{0, -1}},
      {"length near the 64-bit limit", singleLineField("Hi", json::array({2, 0})),
       replaceRange(u"x", RangePayload{1, kMax}), "invalid_range", outside, "invalid-selection-range", std::nullopt,
       RangePayload{1, kMax}},
      {"location and length at the 64-bit limit", singleLineField("Hi", json::array({2, 0})),
       replaceRange(u"x", RangePayload{kMax, kMax}), "invalid_range", outside, "invalid-selection-range",
       std::nullopt, RangePayload{kMax, kMax}},
      {"lowest location", singleLineField("Hi", json::array({2, 0})),
       replaceRange(u"x", RangePayload{std::numeric_limits<std::int64_t>::min(), 1}), "invalid_range", outside,
       "invalid-selection-range", std::nullopt, RangePayload{std::numeric_limits<std::int64_t>::min(), 1}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(c.scene);
    const json before = f.fieldAfter();
    const run::CommandResponse r = runRequest(f, c.request);

    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.usedMethod, kMethod);
    EXPECT_EQ(r.accessibilityPermission, "granted");
    EXPECT_TRUE(r.helperIdentity.has_value());
    EXPECT_EQ(r.targetInfo, f.info);
    EXPECT_EQ(r.selectionRange, f.info.selectionRange);
    EXPECT_FALSE(r.insertedRange.has_value());
    ASSERT_TRUE(r.details.has_value());
    const run::CommandDetails& d = *r.details;
    EXPECT_EQ(d.chosenStrategy, c.strategy);
    EXPECT_EQ(d.degradedReason, c.degradedReason);
    EXPECT_EQ(d.requestedRange, c.requestedRange);
    EXPECT_FALSE(d.insertedRange.has_value());
    EXPECT_EQ(d.postSelectionRange, f.info.selectionRange);
    EXPECT_FALSE(d.caretVerified);
    EXPECT_FALSE(d.spacingPolicyApplied.has_value());
    EXPECT_FALSE(d.directTargetTrusted.has_value());
    EXPECT_FALSE(d.directTargetTrustReason.has_value());
    EXPECT_FALSE(d.rangeVerification.has_value());
    EXPECT_TRUE(d.resolutionDiagnostics.has_value());
    EXPECT_TRUE(f.writtenAttributes().empty());
    EXPECT_TRUE(f.sleeps().empty());
    EXPECT_EQ(f.fieldAfter(), before);
  }
}

TEST(TextMutationEngine, ValueOfAnotherKindCountsAsNoStringValue) {
  FieldRun f(singleLineField("Hi", json::array({2, 0}), {fieldAttribute("AXValue", 42)}));
  const run::CommandResponse r = runRequest(f, insertText(u"x"));
  ASSERT_TRUE(r.details.has_value());
  EXPECT_FALSE(r.details->targetCapabilities.hasStringValue);
  EXPECT_EQ(r.details->targetCapabilities.deliveryBucket, "editable_unstable");
}

TEST(TextMutationEngine, AValueThatWentUnansweredIsNoReasonToRefuseAndNoBaseToWriteOn) {
  FieldRun f(singleLineField("Hi", json::array({2, 0})));
  f.scriptValueReads({{{"error", -25204}}});
  try {
    runRequest(f, insertText(u"x"));
    ADD_FAILURE() << "the run went on after an unanswered read";
  } catch (const run::HelperError& e) {
    EXPECT_EQ(e.kind(), run::HelperError::Kind::invalidArguments);
    EXPECT_STREQ(e.what(), "No focused UI element.");
  }
  EXPECT_TRUE(f.writtenAttributes().empty());
  EXPECT_EQ(f.fieldAfter()["value"], "Hi");
}

TEST(TextMutationEngine, RefusesMultiLineFieldsAfterSpacingWithoutWriting) {
  struct Case {
    const char* name;
    json scene;
    Request request;
    std::optional<run::SpacingPolicyApplied> spacing;
    std::optional<RangePayload> requestedRange;
  };
  const run::SpacingPolicyApplied bothSpaces{"single_space_boundaries", true, true, 5, 7};
  const std::vector<Case> cases = {
      {"text area, insert with spacing", multiLineField("Hi", json::array({2, 0})), insertText(u"hello"), bothSpaces,
       RangePayload{2, 0}},
      {"text view, insert with spacing", textFieldScene("AXTextView", "Hi", json::array({2, 0})),
       insertText(u"hello"), bothSpaces, RangePayload{2, 0}},
      {"text area, replace without spacing", multiLineField("Hi", json::array({2, 0})),
       replaceRange(u"hello", RangePayload{0, 2}), std::nullopt, RangePayload{0, 2}},
      {"group with a settable value", textFieldScene("AXGroup", "Hi", json::array({2, 0})), insertText(u"hello"),
       bothSpaces, RangePayload{2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(c.scene);
    const run::CommandResponse r = runRequest(f, c.request);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.reason, "multiline_paste_first");
    EXPECT_EQ(r.message, "Multi-line field: no direct AX write (formatting would be lost); paste instead.");
    EXPECT_EQ(r.usedMethod, kMethod);
    EXPECT_EQ(r.targetInfo, f.info);
    EXPECT_FALSE(r.insertedRange.has_value());
    ASSERT_TRUE(r.details.has_value());
    EXPECT_EQ(r.details->chosenStrategy, "rejected-multiline-paste-first");
    EXPECT_EQ(r.details->spacingPolicyApplied, c.spacing);
    EXPECT_EQ(r.details->requestedRange, c.requestedRange);
    EXPECT_FALSE(r.details->insertedRange.has_value());
    EXPECT_FALSE(r.details->degradedReason.has_value());
    EXPECT_TRUE(f.writtenAttributes().empty());
    EXPECT_EQ(f.fieldAfter()["value"], "Hi");
  }
}

// ---------------------------------------------------------------------------
// Completed writes: how the verification maps to the outcome.

struct OutcomeCase {
  const char* name;
  json scene;
  Request request;
  std::vector<json> valueReads;  // from the engine's first read on; empty: what the field holds
  bool success;
  std::optional<std::string> reason;
  std::string strategy;
  std::optional<std::string> degradedReason;
  std::optional<bool> directTargetTrusted;
  std::optional<std::string> directTargetTrustReason;
  bool caretVerified;
  json valueAfter;
};

TEST(TextMutationEngine, MapsVerificationToOutcome) {
  const std::string selectedText = "selected-text-replacement";
  const std::string value = "value-selection-replacement";
  const auto hiCaret = json::array({2, 0});
  const std::vector<OutcomeCase> cases = {
      {"applied at once", singleLineField("Hi", hiCaret), insertText(u"hello"), {}, true, std::nullopt, selectedText,
       std::nullopt, true, "post_value_verified", true, "Hi hello "},
      {"selected text not settable: the value is written", singleLineField("Hi", hiCaret, {notSettable("AXSelectedText")}),
       insertText(u"hello"), {}, true, std::nullopt, value, std::nullopt, true, "post_value_verified", true,
       "Hi hello "},
      {"caret placement refused, but the application moved it",
       singleLineField("Hi", hiCaret, {selectionWrite({{"reject", -25200}})}), insertText(u"hello"), {}, true,
       std::nullopt, selectedText, std::nullopt, true, "post_value_verified", true, "Hi hello "},
      {"caret stays and its placement is refused",
       singleLineField("Hi", hiCaret, {caretStaysAfterWrite(), selectionWrite({{"reject", -25200}})}),
       insertText(u"hello"), {}, true, "cursor_unverified", selectedText, "selection_set_failed", true,
       "post_value_verified", false, "Hi hello "},
      {"caret stays and its placement is ignored",
       singleLineField("Hi", hiCaret, {caretStaysAfterWrite(), selectionWrite("ignore")}), insertText(u"hello"), {},
       true, "cursor_unverified", selectedText, "post_selection_mismatch", true, "post_value_verified", false,
       "Hi hello "},
      {"caret stays and the selection is not settable",
       singleLineField("Hi", hiCaret, {caretStaysAfterWrite(), notSettable("AXSelectedTextRange")}),
       insertText(u"hello"), {}, true, "cursor_unverified", value, "selection_not_settable", true,
       "post_value_verified", false, "Hi hello "},
      {"caret stays and no range value can be made",
       singleLineField("Hi", hiCaret, {caretStaysAfterWrite(), rangeValuesUnavailable()}), insertText(u"hello"), {},
       true, "cursor_unverified", selectedText, "range_encoding_failed", true, "post_value_verified", false,
       "Hi hello "},
      {"reported value differs, attributed text confirms",
       singleLineField("Hi", hiCaret, {notSettable("AXSelectedText")}), insertText(u"hello"), {"Hi", "Hi hellO "}, true,
       "post_value_unverified", value, "post_value_unverified", true, "post_range_verified", true, "Hi hello "},
      {"reported value differs, its length counts the text",
       singleLineField("Hi", hiCaret, {notSettable("AXSelectedText"), noAttributedString()}), insertText(u"hello"),
       {"Hi", "Hi hellO "}, true, "post_value_unverified", value, "post_value_unverified", true, "post_range_verified", true,
       "Hi hello "},
      {"value unreadable after the write, attributed text confirms",
       singleLineField("Hi", hiCaret, {notSettable("AXSelectedText")}), insertText(u"hello"),
       {"Hi", json{{"error", -25212}}}, true, "post_value_unverified", value, "post_value_unverified", true,
       "post_range_verified", true, "Hi hello "},
      {"value unreadable after the write, nothing confirms",
       singleLineField("Hi", hiCaret, {notSettable("AXSelectedText"), noAttributedString()}), insertText(u"hello"),
       {"Hi", json{{"error", -25212}}}, false, "post_value_unverified", value, "post_value_unverified", std::nullopt,
       std::nullopt, false, "Hi hello "},
      {"proxy: takes the value write, keeps value, length and caret",
       singleLineField("Hi", hiCaret,
                       {notSettable("AXSelectedText"), valueWrite("ignore"), selectionWrite("ignore")}),
       insertText(u"hello"), {}, false, "target_proxy_unresolved", value, "target_proxy_unresolved", false,
       "post_verification_proxy_pattern", false, "Hi"},
      {"proxy whose old text already reads like the insertion: still a proxy, not a success",
       singleLineField("the cat", json::array({0, 0}),
                       {notSettable("AXSelectedText"), valueWrite("ignore"), selectionWrite("ignore")}),
       insertText(u"the"), {}, false, "target_proxy_unresolved", value, "target_proxy_unresolved", false,
       "post_verification_proxy_pattern", false, "the cat"},
      {"replacement ignored: never a proxy, not plausible",
       singleLineField("Hi", hiCaret, {notSettable("AXSelectedText"), valueWrite("ignore")}),
       replaceRange(u"Yo", RangePayload{0, 2}), {}, false, "post_value_unverified", value, "post_value_unverified",
       std::nullopt, std::nullopt, false, "Hi"},
      {"selected-text read-back matched once, then the old value returns",
       singleLineField("Hi", hiCaret, {noAttributedString()}), replaceRange(u"Yo", RangePayload{0, 2}), {"Hi", "Yo", "Hi"},
       false, "selected_text_sent_unverified", selectedText, "selected_text_sent_unverified", std::nullopt,
       std::nullopt, false, "Yo"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(c.scene);
    if (!c.valueReads.empty()) f.scriptValueReads(c.valueReads);
    const run::CommandResponse r = runRequest(f, c.request);

    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.message.has_value(), c.reason.has_value());
    EXPECT_EQ(r.usedMethod, kMethod);
    ASSERT_TRUE(r.targetInfo.has_value());
    EXPECT_EQ(r.selectionRange, r.targetInfo->selectionRange);
    ASSERT_TRUE(r.details.has_value());
    const run::CommandDetails& d = *r.details;
    EXPECT_EQ(d.chosenStrategy, c.strategy);
    EXPECT_EQ(d.degradedReason, c.degradedReason);
    EXPECT_EQ(d.directTargetTrusted, c.directTargetTrusted);
    EXPECT_EQ(d.directTargetTrustReason, c.directTargetTrustReason);
    EXPECT_EQ(d.caretVerified, c.caretVerified);
    EXPECT_EQ(r.insertedRange, d.insertedRange);
    EXPECT_EQ(d.postSelectionRange, r.targetInfo->selectionRange);
    EXPECT_TRUE(d.rangeVerification.has_value());
    EXPECT_TRUE(d.resolutionDiagnostics.has_value());
    EXPECT_EQ(f.fieldAfter()["value"], c.valueAfter);
  }
}

TEST(TextMutationEngine, OutcomeMessagesAreExact) {
  struct Case {
    const char* name;
    json scene;
    std::string reason;
    std::string message;
  };
  const auto hiCaret = json::array({2, 0});
  const std::vector<Case> cases = {
      {"cursor unverified", singleLineField("Hi", hiCaret, {caretStaysAfterWrite(), selectionWrite("ignore")}),
       "cursor_unverified", "Text inserted, but the post-insert caret position could not be verified."},
      {"proxy",
       singleLineField("Hi", hiCaret, {notSettable("AXSelectedText"), valueWrite("ignore"), selectionWrite("ignore")}),
       "target_proxy_unresolved",
       "AX mutation completed, but post-insert verification still indicates an unresolved proxy target."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(c.scene);
    const run::CommandResponse r = runRequest(f, insertText(u"hello"));
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.message, c.message);
  }

  FieldRun plausible(singleLineField("Hi", hiCaret, {notSettable("AXSelectedText")}));
  plausible.scriptValueReads({"Hi", "Hi hellO "});
  EXPECT_EQ(runRequest(plausible, insertText(u"hello")).message,
            "Text inserted, but the post-insert value could only be plausibly verified.");

  FieldRun unverified(singleLineField("Hi", hiCaret, {notSettable("AXSelectedText"), valueWrite("ignore")}));
  EXPECT_EQ(runRequest(unverified, replaceRange(u"Yo", RangePayload{0, 2})).message,
            "AX mutation completed but the post-insert value could not be verified.");
}

TEST(TextMutationEngine, VerifiedInsertReportsTheWholeAccount) {
  FieldRun f(singleLineField("Hi", json::array({2, 0})));
  const run::CommandResponse r = runRequest(f, insertText(u"hello"));

  EXPECT_TRUE(r.success);
  EXPECT_FALSE(r.reason.has_value());
  EXPECT_FALSE(r.message.has_value());
  EXPECT_EQ(r.insertedRange, (RangePayload{2, 7}));
  EXPECT_EQ(r.selectionRange, (RangePayload{9, 0}));
  ASSERT_TRUE(r.targetInfo.has_value());
  EXPECT_EQ(r.targetInfo->valueLength, 9);
  ASSERT_TRUE(r.details.has_value());
  const run::CommandDetails& d = *r.details;
  EXPECT_EQ(d.requestedRange, (RangePayload{2, 0}));
  EXPECT_EQ(d.insertedRange, (RangePayload{2, 7}));
  EXPECT_EQ(d.postSelectionRange, (RangePayload{9, 0}));
  EXPECT_EQ(d.spacingPolicyApplied, (run::SpacingPolicyApplied{"single_space_boundaries", true, true, 5, 7}));
  EXPECT_EQ(d.rangeVerification, (run::RangeVerificationDiagnostics{true, true, true, false}));
  EXPECT_TRUE(d.targetCapabilities.hasStringValue);
  EXPECT_EQ(d.targetCapabilities.deliveryBucket, "plain_native");
  ASSERT_TRUE(d.resolutionDiagnostics.has_value());
  EXPECT_EQ(d.resolutionDiagnostics->strategy, "focused-element");
  EXPECT_EQ(f.fieldAfter(), (json{{"value", "Hi hello "}, {"selection", {9, 0}}}));
  EXPECT_EQ(f.writtenAttributes(), (std::vector<std::string>{"AXSelectedText", "AXSelectedTextRange"}));
  EXPECT_TRUE(f.sleeps().empty());
}

TEST(TextMutationEngine, NoResolutionMeansNoResolutionDiagnostics) {
  FieldRun f(singleLineField("Hi", json::array({2, 0})));
  const run::CommandResponse r = insertTextResponse(*f.run.context, f.element, f.info, u"hello", nullptr);
  ASSERT_TRUE(r.details.has_value());
  EXPECT_FALSE(r.details->resolutionDiagnostics.has_value());
}

TEST(TextMutationEngine, PermissionIsReadWhenTheResponseIsBuilt) {
  FieldRun f(singleLineField("Hi", nullptr));
  f.run.state().scene["trusted"] = false;
  const run::CommandResponse r = runRequest(f, insertText(u"hello"));
  EXPECT_EQ(r.reason, "selection_unavailable");
  EXPECT_EQ(r.accessibilityPermission, "denied");
}

// ---------------------------------------------------------------------------
// The selected-text strategy: read-backs, fallbacks and the no-second-write rule.

struct SelectedTextCase {
  const char* name;
  json scene;
  Request request;
  bool success;
  std::optional<std::string> reason;
  std::string strategy;
  std::vector<std::string> writes;
  std::vector<double> sleeps;
  json valueAfter;
};

TEST(TextMutationEngine, SelectedTextStrategyOutcomes) {
  const std::string selectedText = "selected-text-replacement";
  const std::string value = "value-selection-replacement";
  const std::string sent = "selected_text_sent_unverified";
  const std::vector<double> readBackPauses{0.012, 0.035, 0.1};
  const auto hiCaret = json::array({2, 0});
  const std::vector<SelectedTextCase> cases = {
      {"applied at once", singleLineField("Hi", hiCaret), insertText(u"hello"), true, std::nullopt, selectedText,
       {"AXSelectedText", "AXSelectedTextRange"}, {}, "Hi hello "},
      {"shows after one more read", singleLineField("Hi", hiCaret, {selectedTextWrite({{"applyAfterReads", 1}})}),
       insertText(u"hello"), true, std::nullopt, selectedText, {"AXSelectedText", "AXSelectedTextRange"}, {0.012},
       "Hi hello "},
      {"shows on the last read-back", singleLineField("Hi", hiCaret, {selectedTextWrite({{"applyAfterReads", 3}})}),
       insertText(u"hello"), true, std::nullopt, selectedText, {"AXSelectedText", "AXSelectedTextRange"},
       readBackPauses, "Hi hello "},
      {"shows only after the read-back", singleLineField("Hi", hiCaret, {selectedTextWrite({{"applyAfterReads", 4}})}),
       insertText(u"hello"), false, sent, selectedText, {"AXSelectedText"}, readBackPauses, "Hi hello "},
      {"accepted and never applied", singleLineField("Hi", hiCaret, {selectedTextWrite("ignore")}),
       insertText(u"hello"), false, sent, selectedText, {"AXSelectedText"}, readBackPauses, "Hi"},
      {"rejected, value unchanged: the value is written",
       singleLineField("Hi", hiCaret, {selectedTextWrite({{"reject", -25200}})}), insertText(u"hello"), true,
       std::nullopt, value, {"AXSelectedText", "AXValue", "AXSelectedTextRange"}, readBackPauses, "Hi hello "},
      {"unanswered, value unchanged: it may still land, no second write",
       singleLineField("Hi", hiCaret, {selectedTextWrite({{"reject", -25204}})}), insertText(u"hello"), false, sent,
       selectedText, {"AXSelectedText"}, readBackPauses, "Hi"},
      {"rejected, value changed: no second write",
       singleLineField("Hi", hiCaret, {selectedTextWrite({{"reject", -25200}, {"valueBecomes", "Hi hel"}})}),
       insertText(u"hello"), false, sent, selectedText, {"AXSelectedText"}, readBackPauses, "Hi hel"},
      {"range differs from the selection: selected first", singleLineField("Hi", hiCaret),
       replaceRange(u"Yo", RangePayload{0, 2}), true, std::nullopt, selectedText,
       {"AXSelectedTextRange", "AXSelectedText", "AXSelectedTextRange"}, {}, "Yo"},
      {"range given, field without a selection", singleLineField("Hi", nullptr), replaceRange(u"Yo", RangePayload{0, 2}),
       true, std::nullopt, selectedText, {"AXSelectedTextRange", "AXSelectedText", "AXSelectedTextRange"}, {}, "Yo"},
      {"selection move refused: the value is written",
       singleLineField("Hi", hiCaret, {selectionWrite({{"reject", -25200}})}), replaceRange(u"Yo", RangePayload{0, 2}),
       true, std::nullopt, value, {"AXSelectedTextRange", "AXValue", "AXSelectedTextRange"}, {}, "Yo"},
      {"selection not settable: the value is written", singleLineField("Hi", hiCaret, {notSettable("AXSelectedTextRange")}),
       insertText(u"hello"), true, std::nullopt, value, {"AXValue"}, {}, "Hi hello "},
      {"empty text at a caret", singleLineField("Hi", hiCaret), insertText(u""), true, std::nullopt, selectedText,
       {"AXSelectedText", "AXSelectedTextRange"}, {}, "Hi"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(c.scene);
    const run::CommandResponse r = runRequest(f, c.request);
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.reason, c.reason);
    ASSERT_TRUE(r.details.has_value());
    EXPECT_EQ(r.details->chosenStrategy, c.strategy);
    EXPECT_EQ(f.writtenAttributes(), c.writes);
    EXPECT_EQ(f.sleeps(), c.sleeps);
    EXPECT_EQ(f.fieldAfter()["value"], c.valueAfter);
  }
}

TEST(TextMutationEngine, SentUnverifiedReportsTheFieldAsItIsNow) {
  FieldRun f(singleLineField("Hi", json::array({2, 0}), {selectedTextWrite({{"applyAfterReads", 4}})}));
  const run::CommandResponse r = runRequest(f, insertText(u"hello"));

  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.reason, "selected_text_sent_unverified");
  EXPECT_EQ(r.message, "Selected-text insertion was accepted but not confirmed; no second write.");
  EXPECT_EQ(r.usedMethod, kMethod);
  ASSERT_TRUE(r.targetInfo.has_value());
  EXPECT_EQ(r.targetInfo->valueLength, 9);  // the text arrived after the read-back
  EXPECT_EQ(r.selectionRange, (RangePayload{9, 0}));
  EXPECT_FALSE(r.insertedRange.has_value());
  ASSERT_TRUE(r.details.has_value());
  const run::CommandDetails& d = *r.details;
  EXPECT_EQ(d.chosenStrategy, "selected-text-replacement");
  EXPECT_EQ(d.degradedReason, "selected_text_sent_unverified");
  EXPECT_EQ(d.requestedRange, (RangePayload{2, 0}));
  EXPECT_EQ(d.insertedRange, (RangePayload{2, 7}));
  EXPECT_EQ(d.postSelectionRange, (RangePayload{9, 0}));
  EXPECT_FALSE(d.caretVerified);
  EXPECT_TRUE(d.spacingPolicyApplied.has_value());
  EXPECT_FALSE(d.directTargetTrusted.has_value());
  EXPECT_FALSE(d.directTargetTrustReason.has_value());
  EXPECT_FALSE(d.rangeVerification.has_value());
  EXPECT_TRUE(d.targetCapabilities.hasStringValue);
}

TEST(TextMutationEngine, RejectedValueWriteNamesTheCode) {
  struct Case {
    const char* name;
    json rule;
    std::string message;
    json valueAfter;
  };
  const std::vector<Case> cases = {
      {"negative code", {{"reject", -25200}}, "AX error -25200 while replacing value.", "Hi"},
      {"positive code", {{"reject", 7}}, "AX error 7 while replacing value.", "Hi"},
      {"rejected after changing the value", {{"reject", -25205}, {"valueBecomes", "H"}},
       "AX error -25205 while replacing value.", "H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(singleLineField("Hi", json::array({2, 0}), {notSettable("AXSelectedText"), valueWrite(c.rule)}));
    const run::CommandResponse r = runRequest(f, insertText(u"hello"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.reason, "value_set_failed");
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.usedMethod, kMethod);
    ASSERT_TRUE(r.targetInfo.has_value());
    EXPECT_EQ(r.targetInfo->valueLength, static_cast<std::int64_t>(c.valueAfter.get<std::string>().size()));
    EXPECT_FALSE(r.insertedRange.has_value());
    ASSERT_TRUE(r.details.has_value());
    EXPECT_EQ(r.details->chosenStrategy, "value-selection-replacement");
    EXPECT_EQ(r.details->insertedRange, (RangePayload{2, 7}));
    EXPECT_FALSE(r.details->degradedReason.has_value());
    // Classified with the value read before the write.
    EXPECT_TRUE(r.details->targetCapabilities.hasStringValue);
    EXPECT_EQ(f.writtenAttributes(), std::vector<std::string>{"AXValue"});
    EXPECT_EQ(f.fieldAfter()["value"], c.valueAfter);
  }
}

TEST(TextMutationEngine, ValueVerificationPausesFollowTheSchedule) {
  struct Case {
    const char* name;
    json rule;
    std::vector<double> sleeps;
    bool success;
  };
  const std::vector<Case> cases = {
      {"applied at once", "apply", {}, true},
      // Each attempt reads the value twice: once to describe, once itself.
      {"lags one attempt", {{"applyAfterReads", 2}}, {0.012}, true},
      {"lags two attempts", {{"applyAfterReads", 4}}, {0.012, 0.035}, true},
      {"never shows", "ignore", {0.012, 0.035}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(singleLineField("Hi", json::array({2, 0}), {notSettable("AXSelectedText"), valueWrite(c.rule)}));
    const run::CommandResponse r = runRequest(f, insertText(u"hello"));
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(f.sleeps(), c.sleeps);
  }
}

TEST(TextMutationEngine, RangesThatFitAreReplaced) {
  struct Case {
    const char* name;
    RangePayload range;
    json valueAfter;
    RangePayload insertedRange;
  };
  const std::vector<Case> cases = {
      {"at the end", {5, 0}, "Hello!", {5, 1}},
      {"at the start", {0, 0}, "!Hello", {0, 1}},
      {"the whole value", {0, 5}, "!", {0, 1}},
      {"inside", {1, 3}, "H!o", {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(singleLineField("Hello", json::array({0, 0})));
    const run::CommandResponse r = runRequest(f, replaceRange(u"!", c.range));
    EXPECT_TRUE(r.success);
    EXPECT_FALSE(r.reason.has_value());
    EXPECT_EQ(r.insertedRange, c.insertedRange);
    EXPECT_EQ(r.selectionRange, (RangePayload{c.insertedRange.location + 1, 0}));
    ASSERT_TRUE(r.details.has_value());
    EXPECT_FALSE(r.details->spacingPolicyApplied.has_value());  // no spacing for replace-selection
    EXPECT_EQ(f.fieldAfter()["value"], c.valueAfter);
  }
}

TEST(TextMutationEngine, ReadBacksCompareUnderCanonicalEquivalence) {
  struct Case {
    const char* name;
    json currentValue;
    RangePayload range;
    std::u16string text;
    json reportedAfterWrite;
    bool success;
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases = {
      // The application stores the accent as a combining mark.
      {"decomposed read-back of a precomposed letter", "Caf", {3, 0}, u"\u00e9", "Cafe\u0301", true, std::nullopt},
      {"precomposed read-back of a decomposed letter", "Caf", {3, 0}, u"e\u0301", "Caf\u00e9", true, std::nullopt},
      // A ligature is only compatibility-equivalent: not the same text.
      {"ligature read-back", "x", {0, 0}, u"fi", "\ufb01x", false, "selected_text_sent_unverified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRun f(singleLineField(c.currentValue, json::array({0, 0}), {noAttributedString()}));
    f.scriptValueReads({c.currentValue, c.reportedAfterWrite});
    const run::CommandResponse r = runRequest(f, replaceRange(c.text, c.range));
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.reason, c.reason);
  }
}

}  // namespace
}  // namespace caretaker::mutation
