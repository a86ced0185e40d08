// Generated fields against "insert-text" and "replace-selection": whatever
// the application behind the field does with a write, a text that may have
// landed is never written a second time, success is never claimed for a
// field that does not hold the expected text, and every response explains
// itself with the same method and a details record.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mutation/field_scenes.h"
#include "property/generators.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace caretaker::testing::property {
namespace {

constexpr std::uint64_t kCases = 2500;

// One generated run: the scene, the command, and what the checks need to know
// about how the scene was made.
struct MutationCase {
  json scene;
  std::string command;
  json payload;
  std::u16string text;
  std::optional<std::u16string> original;  // the value as the engine reads it; absent when unreadable
  std::optional<RangePayload> activeRange;  // the range to be replaced, as the engine sees it
  json selectedTextRule;
  json valueRule;
};

json sceneText(const std::u16string& text) {
  if (auto utf8 = text::utf16ToUtf8(text)) return *utf8;
  json units = json::array();
  for (char16_t u : text) units.push_back(static_cast<int>(u));
  return {{"utf16", units}};
}

// How an application takes a text write: at once, after some reads, never,
// or with a refusal that may or may not change the value anyway.
json randomTextWriteRule(Rng& rng, const std::optional<std::u16string>& original) {
  switch (rng.below(8)) {
    case 0:
      return {{"applyAfterReads", rng.between(0, 6)}};
    case 1:
      return "ignore";
    case 2:
      return {{"reject", randomErrorCode(rng)}};
    case 3: {
      json becomes = original && rng.chance(50) ? sceneText(*original) : json(randomText(rng, 4));
      return {{"reject", randomErrorCode(rng)}, {"valueBecomes", becomes}};
    }
    default:
      return "apply";
  }
}

json randomSelectionRule(Rng& rng) {
  switch (rng.below(6)) {
    case 0:
      return "clamp";
    case 1:
      return "ignore";
    case 2:
      return {{"reject", randomErrorCode(rng)}};
    default:
      return "apply";
  }
}

// A value of another kind than a string.
json randomOtherKind(Rng& rng) {
  const std::vector<json> kinds = {7,
                                   true,
                                   nullptr,
                                   {{"attributedString", "styled"}},
                                   {{"other", "<AXUIElement>"}},
                                   {{"error", -25212}},
                                   {{"axValue", {{"type", 1}, {"description", "{x=0, y=0}"}}}},
                                   json::array({"a"})};
  return rng.pick(kinds);
}

MutationCase generateMutationCase(Rng& rng) {
  MutationCase c;
  // The value: mostly text, sometimes none, sometimes with a lone surrogate.
  json value;
  if (rng.chance(4)) {
    value = nullptr;
  } else {
    const auto utf8 = randomText(rng, 8);
    std::u16string units = *text::utf8ToUtf16(utf8);
    if (rng.chance(4)) units.insert(units.begin() + rng.between(0, static_cast<std::int64_t>(units.size())), u'\xD83D');
    c.original = units;
    value = sceneText(units);
  }
  const auto length = static_cast<std::int64_t>(c.original ? c.original->size() : 0);
  json selection = nullptr;
  std::optional<RangePayload> sceneSelection;
  if (!rng.chance(5)) {
    sceneSelection = rng.chance(75) ? randomRange(rng, length) : RangePayload{length, 0};
    selection = json::array({sceneSelection->location, sceneSelection->length});
  }

  const std::vector<std::string> roles = {"AXTextField", "AXTextField", "AXTextField", "AXTextField",
                                          "AXComboBox",  "AXTextArea",  "AXSearchField", "AXStaticText"};
  c.scene = textFieldScene(rng.pick(roles), value, selection);
  json& field = fieldOf(c.scene);
  json& model = textModelOf(c.scene);

  c.selectedTextRule = randomTextWriteRule(rng, c.original);
  c.valueRule = randomTextWriteRule(rng, c.original);
  model["selectedTextWrite"] = c.selectedTextRule;
  model["valueWrite"] = c.valueRule;
  model["selectionWrite"] = randomSelectionRule(rng);
  model["caretAfterWrite"] = rng.chance(50) ? "end" : "stay";
  model["attributedString"] = rng.chance(70);
  if (rng.chance(30)) field["parameterized"] = json::array();

  json settable = json::array();
  for (const char* name : {"AXValue", "AXSelectedText", "AXSelectedTextRange"}) {
    if (!rng.chance(12)) settable.push_back(name);
  }
  field["settable"] = settable;
  if (rng.chance(3)) field["attributes"]["AXSubrole"] = "AXSecureTextField";
  if (rng.chance(3)) field["attributes"]["AXEditable"] = false;

  // Attributes of another kind than the text model's.
  if (rng.chance(8)) {
    field["attributes"]["AXValue"] = randomOtherKind(rng);
    c.original.reset();
  }
  if (rng.chance(6)) {
    field["attributes"]["AXSelectedTextRange"] = randomOtherKind(rng);
    sceneSelection.reset();
  }
  if (rng.chance(6)) field["attributes"]["AXNumberOfCharacters"] = randomOtherKind(rng);

  const std::string text = randomText(rng, 6);
  c.text = *text::utf8ToUtf16(text);
  c.payload = {{"text", text}};
  c.activeRange = sceneSelection;
  if (rng.chance(60)) {
    c.command = "insert-text";
  } else {
    c.command = "replace-selection";
    if (rng.chance(60)) {
      const RangePayload range = randomRange(rng, length);
      c.payload["range"] = {{"location", range.location}, {"length", range.length}};
      c.activeRange = range;
    }
  }
  return c;
}

// The reason and strategy pairs the engine can answer with (no reason:
// complete success).
const std::set<std::pair<std::string, std::string>>& possibleOutcomes() {
  static const std::set<std::pair<std::string, std::string>> table = {
      {"target_not_editable", "rejected-not-editable"},
      {"secure_field", "rejected-secure-field"},
      {"rich_editor_cautious_skip", "cautious-skip-rich-editor"},
      {"value_not_settable", "no-value-write-capability"},
      {"value_unavailable", "missing-string-value"},
      {"selection_unavailable", "missing-selection-range"},
      {"invalid_range", "invalid-selection-range"},
      {"multiline_paste_first", "rejected-multiline-paste-first"},
      {"selected_text_sent_unverified", "selected-text-replacement"},
      {"value_set_failed", "value-selection-replacement"},
      {"", "selected-text-replacement"},
      {"", "value-selection-replacement"},
      {"cursor_unverified", "selected-text-replacement"},
      {"cursor_unverified", "value-selection-replacement"},
      {"post_value_unverified", "selected-text-replacement"},
      {"post_value_unverified", "value-selection-replacement"},
      {"target_proxy_unresolved", "selected-text-replacement"},
      {"target_proxy_unresolved", "value-selection-replacement"},
  };
  return table;
}

bool fits(const RangePayload& r, std::int64_t length) {
  return r.location >= 0 && r.length >= 0 && r.location <= length && r.length <= length - r.location;
}

// The value the field must hold after a write of the case's text with the
// spacing the response reports.
std::u16string expectedValueOf(const MutationCase& c, const json& details) {
  std::u16string inserted = c.text;
  if (details.contains("spacingPolicyApplied")) {
    const json& spacing = details["spacingPolicyApplied"];
    if (spacing["leadingSpace"].get<bool>()) inserted.insert(inserted.begin(), u' ');
    if (spacing["trailingSpace"].get<bool>()) inserted.push_back(u' ');
  }
  const RangePayload& r = *c.activeRange;
  const auto location = static_cast<std::size_t>(r.location);
  return c.original->substr(0, location) + inserted + c.original->substr(location + static_cast<std::size_t>(r.length));
}

bool rejectionKeepsValue(const json& rule, const std::optional<std::u16string>& original) {
  if (!rule.is_object() || !rule.contains("reject")) return false;
  if (!rule.contains("valueBecomes")) return true;
  return original && text::canonicallyEqual(platform::sim::toU16(rule["valueBecomes"]), *original);
}

// Every property violated by one run, in words.
std::vector<std::string> mutationViolations(const MutationCase& c, const std::string& line, SimRun& run) {
  std::vector<std::string> out;
  json response;
  try {
    response = json::parse(line);
  } catch (const std::exception&) {
    return {"the response is not JSON"};
  }

  // At most one write that may have landed.
  const json& writes = run.state().writes;
  std::optional<json> selectedTextWrite;
  int selectedTextWrites = 0;
  int valueWrites = 0;
  for (const json& w : writes) {
    const std::string attribute = w["attribute"].get<std::string>();
    if (attribute == "AXSelectedText") {
      ++selectedTextWrites;
      selectedTextWrite = w;
    } else if (attribute == "AXValue") {
      ++valueWrites;
      if (selectedTextWrite) {
        if ((*selectedTextWrite)["result"].get<std::int64_t>() == 0) {
          out.push_back("a value write followed an accepted selected-text write");
        } else if (!rejectionKeepsValue(c.selectedTextRule, c.original)) {
          out.push_back("a value write followed a refused selected-text write that changed the value");
        }
      }
    }
  }
  if (selectedTextWrites > 1) out.push_back("more than one selected-text write");
  if (valueWrites > 1) out.push_back("more than one value write");

  // The shape of every response.
  if (response.value("usedMethod", "") != "ax-value-selection") out.push_back("usedMethod is not ax-value-selection");
  if (!response.contains("details") || !response["details"].is_object()) {
    out.push_back("no details record");
    return out;
  }
  const json& details = response["details"];
  const std::string reason = response.value("reason", "");
  const std::string strategy = details.value("chosenStrategy", "");
  if (!possibleOutcomes().contains({reason, strategy})) {
    out.push_back("unknown reason/strategy pair (" + reason + ", " + strategy + ")");
  }
  const bool success = response["success"].get<bool>();
  if (success && !(reason.empty() || reason == "cursor_unverified" || reason == "post_value_unverified")) {
    out.push_back("success with reason '" + reason + "'");
  }
  if (!success && reason.empty()) out.push_back("a failure without a reason");

  // Success only for a field that holds the expected text, or by plausibility.
  if (success && reason != "post_value_unverified") {
    const platform::sim::SimElement* field = run.state().element("field");
    if (!c.original || !c.activeRange || !fits(*c.activeRange, static_cast<std::int64_t>(c.original->size()))) {
      out.push_back("success on a field without a readable value and a fitting range");
    } else if (!field || !field->text || !field->text->value) {
      out.push_back("success, but the field holds no value");
    } else {
      const std::u16string expected = expectedValueOf(c, details);
      if (!text::canonicallyEqual(*field->text->value, expected)) {
        out.push_back("success, but the field holds another value than the expected one");
      }
    }
  }
  // Nothing is written for a refusal.
  static const std::set<std::string> refusals = {"target_not_editable",   "secure_field",   "rich_editor_cautious_skip",
                                                 "value_not_settable",    "value_unavailable", "selection_unavailable",
                                                 "invalid_range",         "multiline_paste_first"};
  if (refusals.contains(reason) && !writes.empty()) out.push_back("a refusal wrote to the field");
  return out;
}

TEST(MutationEngineProperty, NeverWritesTwiceNorClaimsAnUnheldValue) {
  const std::uint64_t seed = baseSeed();
  const auto indices = caseIndices(kCases);
  int failingCases = 0;
  std::set<std::pair<std::string, std::string>> reached;
  int valueWritesAfterRefusal = 0;
  int successesCheckedAgainstTheField = 0;
  for (const std::uint64_t index : indices) {
    Rng rng(seed, index);
    const MutationCase c = generateMutationCase(rng);
    SimRun run(c.scene.dump());
    const std::string line = runCommand(*run.platform, {"caretaker-sim", c.command, c.payload.dump()});
    const auto violations = mutationViolations(c, line, run);
    if (violations.empty()) {
      const json response = json::parse(line);
      reached.insert({response.value("reason", ""), response["details"].value("chosenStrategy", "")});
      std::vector<std::string> attributes;
      for (const json& w : run.state().writes) attributes.push_back(w["attribute"].get<std::string>());
      if (std::find(attributes.begin(), attributes.end(), "AXSelectedText") != attributes.end() &&
          std::find(attributes.begin(), attributes.end(), "AXValue") != attributes.end()) {
        ++valueWritesAfterRefusal;
      }
      if (response["success"].get<bool>() && response.value("reason", "") != "post_value_unverified") {
        ++successesCheckedAgainstTheField;
      }
      continue;
    }
    std::ostringstream report;
    report << "seed " << seed << " case " << index << " (replay: CARETAKER_PROPERTY_SEED=" << seed
           << " CARETAKER_PROPERTY_CASE=" << index << ")\n";
    for (const auto& v : violations) report << "  - " << v << "\n";
    report << "command: " << c.command << " " << c.payload.dump() << "\nscene: " << c.scene.dump()
           << "\nresponse: " << line << "\nwrites: " << run.state().writes.dump() << "\n";
    ADD_FAILURE() << report.str();
    if (++failingCases >= 5) return;
  }
  if (indices.size() < kCases) return;  // a replay or a shortened run

  // The generated fields reach the engine's outcomes, so the properties are
  // not vacuous for any of them. Not reached: the proxy outcome, which needs
  // an attributed text that contradicts the value; the cautious skip, which
  // needs a web or rich-text target; and a plausible-only outcome after a
  // selected-text write, which is only taken once the value read back right.
  for (const auto& pair : possibleOutcomes()) {
    if (pair.first == "target_proxy_unresolved" || pair.first == "rich_editor_cautious_skip") continue;
    if (pair.first == "post_value_unverified" && pair.second == "selected-text-replacement") continue;
    EXPECT_TRUE(reached.contains(pair)) << "seed " << seed << ": never reached (" << pair.first << ", "
                                        << pair.second << ")";
  }
  // And the two situations the write properties are about do come up.
  EXPECT_GT(valueWritesAfterRefusal, 0) << "seed " << seed;
  EXPECT_GT(successesCheckedAgainstTheField, 0) << "seed " << seed;
}

}  // namespace
}  // namespace caretaker::testing::property
