#include "ax/attribute_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_accessibility.h"
#include "support/scene_builder.h"

namespace caretaker::ax {
namespace {

using nlohmann::json;
using testing::SimRun;

// One element "probe" (pid 501) whose attributes are `attributes`, plus the
// plain elements "a", "b" and "c" for element-valued attributes.
std::string BuildProbeScene(const json& attributes, const json& extra = json::object()) {
  json probe = {{"pid", 501}, {"attributes", attributes}};
  probe.update(extra);
  json scene = {
      {"trusted", true},
      {"elements", {{"probe", probe}, {"a", {{"pid", 501}}}, {"b", {{"pid", 501}}}, {"c", {{"pid", 501}}}}},
  };
  return scene.dump();
}

// A text field "field" holding "Hello" with the caret at 5, whose settable
// attributes and parameterized names are given.
std::string BuildTextFieldScene(const json& settable, const json& parameterized, const json& textExtra = {},
                                const json& sceneExtra = json::object()) {
  json text = {{"value", "Hello"}, {"selection", {5, 0}}};
  if (textExtra.is_object()) text.update(textExtra);
  json scene = {
      {"trusted", true},
      {"elements",
       {{"field",
         {{"pid", 501},
          {"attributes", {{"AXRole", "AXTextField"}}},
          {"settable", settable},
          {"parameterized", parameterized},
          {"text", text}}}}},
  };
  scene.update(sceneExtra);
  return scene.dump();
}

// A handle on the scene element `id` (the sim knows elements by id).
Element handle(const std::string& id) { return std::make_shared<platform::sim::SimElementHandle>(id); }

std::vector<std::string> ids(const std::vector<Element>& elements) {
  std::vector<std::string> out;
  for (const auto& e : elements) out.push_back(platform::sim::elementId(e));
  return out;
}

int calls(SimRun& run, const char* operation) { return run.state().calls.value(operation, 0); }

TEST(StringAttribute, LenientReadDescribesNonStringsStrictReadDoesNot) {
  SimRun run(BuildProbeScene({{"AXTitle", 42}, {"AXHelp", "plain"}, {"AXValue", true}, {"AXSubrole", 2.5},
                              {"AXDescription", {{"range", {1, 2}}}}, {"AXIdentifier", {{"other", "<thing>"}}}}));
  const AttributeAccess& access = run.context->access;
  const Element probe = handle("probe");

  EXPECT_EQ(access.stringAttribute(probe, "AXTitle"), u"42");
  EXPECT_EQ(access.strictStringAttribute(probe, "AXTitle"), std::nullopt);
  EXPECT_EQ(access.stringAttribute(probe, "AXSubrole"), u"2.5");
  EXPECT_EQ(access.stringAttribute(probe, "AXHelp"), u"plain");
  EXPECT_EQ(access.strictStringAttribute(probe, "AXHelp"), u"plain");
  EXPECT_EQ(access.stringAttribute(probe, "AXValue"), u"1");
  EXPECT_EQ(access.strictStringAttribute(probe, "AXValue"), std::nullopt);
  EXPECT_EQ(access.stringAttribute(probe, "AXDescription"), u"{location=1, length=2}");
  EXPECT_EQ(access.strictStringAttribute(probe, "AXDescription"), std::nullopt);
  EXPECT_EQ(access.stringAttribute(probe, "AXIdentifier"), u"<thing>");
}

TEST(StringAttribute, ElementValueIsAbsentEvenWhenLenient) {
  SimRun run(BuildProbeScene({{"AXTitle", {{"element", "a"}}}}));
  EXPECT_EQ(run.context->access.stringAttribute(handle("probe"), "AXTitle"), std::nullopt);
  EXPECT_EQ(run.context->access.strictStringAttribute(handle("probe"), "AXTitle"), std::nullopt);
}

TEST(StringAttribute, FailedOrMissingReadIsAbsent) {
  SimRun run(BuildProbeScene({{"AXTitle", nullptr}, {"AXHelp", {{"error", -25205}}}}));
  const AttributeAccess& access = run.context->access;
  EXPECT_EQ(access.stringAttribute(handle("probe"), "AXTitle"), std::nullopt);
  EXPECT_EQ(access.stringAttribute(handle("probe"), "AXHelp"), std::nullopt);
  EXPECT_EQ(access.stringAttribute(handle("probe"), "AXNotThere"), std::nullopt);
  EXPECT_EQ(access.stringAttribute(handle("nobody"), "AXTitle"), std::nullopt);
  EXPECT_EQ(access.stringAttribute(nullptr, "AXTitle"), std::nullopt);
}

TEST(BoolAttribute, OnlyABooleanCounts) {
  SimRun run(BuildProbeScene({{"AXEditable", 1},
                              {"AXEnabled", true},
                              {"AXFocused", false},
                              {"AXSelected", "true"},
                              {"AXHidden", 0}}));
  const AttributeAccess& access = run.context->access;
  const Element probe = handle("probe");
  EXPECT_EQ(access.boolAttribute(probe, "AXEditable"), std::nullopt);
  EXPECT_EQ(access.boolAttribute(probe, "AXEnabled"), true);
  EXPECT_EQ(access.boolAttribute(probe, "AXFocused"), false);
  EXPECT_EQ(access.boolAttribute(probe, "AXSelected"), std::nullopt);
  EXPECT_EQ(access.boolAttribute(probe, "AXHidden"), std::nullopt);
  EXPECT_EQ(access.boolAttribute(probe, "AXMissing"), std::nullopt);
}

TEST(CopyElementAttribute, OnlyAnElementCounts) {
  SimRun run(BuildProbeScene({{"AXWindow", {{"element", "a"}}}, {"AXParent", "a"}}));
  const AttributeAccess& access = run.context->access;
  EXPECT_EQ(platform::sim::elementId(access.copyElementAttribute(handle("probe"), "AXWindow")), "a");
  EXPECT_EQ(access.copyElementAttribute(handle("probe"), "AXParent"), nullptr);
  EXPECT_EQ(access.copyParentElement(handle("probe")), nullptr);
  EXPECT_EQ(access.copyElementAttribute(handle("probe"), "AXTopLevelUIElement"), nullptr);
}

TEST(CopyParentElement, ReadsAXParent) {
  SimRun run(BuildProbeScene({{"AXParent", {{"element", "b"}}}}));
  EXPECT_EQ(platform::sim::elementId(run.context->access.copyParentElement(handle("probe"))), "b");
}

TEST(CopyElementArrayAttribute, KeepsElementMembersInOrder) {
  SimRun run(BuildProbeScene({{"AXChildren", json::array({"label", {{"element", "b"}}, 7, {{"element", "a"}}})},
                              {"AXContents", "not an array"},
                              {"AXVisibleChildren", json::array()}}));
  const AttributeAccess& access = run.context->access;
  EXPECT_EQ(ids(access.copyElementArrayAttribute(handle("probe"), "AXChildren")),
            (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(access.copyElementArrayAttribute(handle("probe"), "AXContents").empty());
  EXPECT_TRUE(access.copyElementArrayAttribute(handle("probe"), "AXVisibleChildren").empty());
  EXPECT_TRUE(access.copyElementArrayAttribute(handle("probe"), "AXRows").empty());
}

TEST(ChildElements, ChildrenThenContentsThenVisibleChildrenWithoutDeduplication) {
  SimRun run(BuildProbeScene({{"AXChildren", json::array({{{"element", "a"}}, {{"element", "b"}}})},
                              {"AXContents", json::array({{{"element", "c"}}})},
                              {"AXVisibleChildren", json::array({{{"element", "a"}}})}}));
  EXPECT_EQ(ids(run.context->access.childElements(handle("probe"))),
            (std::vector<std::string>{"a", "b", "c", "a"}));
}

TEST(ChildElements, SameChildUnderChildrenAndVisibleChildrenIsListedTwice) {
  SimRun run(BuildProbeScene({{"AXChildren", json::array({{{"element", "a"}}})},
                              {"AXVisibleChildren", json::array({{{"element", "a"}}})}}));
  EXPECT_EQ(ids(run.context->access.childElements(handle("probe"))), (std::vector<std::string>{"a", "a"}));
  EXPECT_TRUE(run.context->access.childElements(handle("a")).empty());
}

TEST(GetSelectionRange, OnlyACFRangeValue) {
  SimRun run(BuildProbeScene({{"AXSelectedTextRange", {{"range", {-3, 7}}}}}));
  EXPECT_EQ(run.context->access.getSelectionRange(handle("probe")), (RangePayload{-3, 7}));

  for (const json& other : {json{{"axValue", {{"type", 1}, {"description", "{x=1, y=2}"}}}},
                            json{{"axValue", {{"type", 2}, {"description", "{w=1, h=2}"}}}},
                            json{{"axValue", {{"type", 4}, {"extractable", false}}}}, json(3), json("0, 2"),
                            json(nullptr)}) {
    SimRun other_run(BuildProbeScene({{"AXSelectedTextRange", other}}));
    EXPECT_EQ(other_run.context->access.getSelectionRange(handle("probe")), std::nullopt) << other.dump();
  }
}

TEST(IsAttributeSettable, TrueOnlyWhenTheTestSucceedsAndSaysSo) {
  SimRun run(BuildProbeScene({}, {{"settable", {"AXValue", "AXSelectedText"}},
                                  {"settableErrors", {{"AXSelectedText", -25204}}}}));
  const AttributeAccess& access = run.context->access;
  EXPECT_TRUE(access.isAttributeSettable(handle("probe"), "AXValue"));
  EXPECT_FALSE(access.isAttributeSettable(handle("probe"), "AXSelectedText"));
  EXPECT_FALSE(access.isAttributeSettable(handle("probe"), "AXSelectedTextRange"));
  EXPECT_FALSE(access.isAttributeSettable(handle("nobody"), "AXValue"));
}

TEST(SupportsParameterizedAttribute, ExactStringMemberSkippingOtherKinds) {
  SimRun listed(BuildProbeScene({}, {{"parameterized", json::array({7, "AXStringForRange", "AXAttributedStringForRange"})}}));
  EXPECT_TRUE(listed.context->access.supportsParameterizedAttribute(handle("probe"), "AXAttributedStringForRange"));
  EXPECT_FALSE(listed.context->access.supportsParameterizedAttribute(handle("probe"), "AXAttributedString"));

  SimRun caseDiffers(BuildProbeScene({}, {{"parameterized", json::array({"axattributedstringforrange"})}}));
  EXPECT_FALSE(
      caseDiffers.context->access.supportsParameterizedAttribute(handle("probe"), "AXAttributedStringForRange"));

  SimRun accented(BuildProbeScene({}, {{"parameterized", json::array({"AXR\xc3\xa9sum\xc3\xa9"})}}));
  EXPECT_TRUE(accented.context->access.supportsParameterizedAttribute(handle("probe"), "AXR\xc3\xa9sum\xc3\xa9"));

  SimRun failing(BuildProbeScene({}, {{"parameterized", {{"error", -25204}}}}));
  EXPECT_FALSE(failing.context->access.supportsParameterizedAttribute(handle("probe"), "AXAttributedStringForRange"));

  SimRun notArray(BuildProbeScene({}, {{"parameterized", "AXAttributedStringForRange"}}));
  EXPECT_FALSE(notArray.context->access.supportsParameterizedAttribute(handle("probe"), "AXAttributedStringForRange"));
}

TEST(MakeRangeValue, ACFRangeOrNothing) {
  SimRun run(BuildTextFieldScene({}, json::array()));
  const auto value = run.context->access.makeRangeValue(2, 3);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->kind, Value::Kind::rangeValue);
  EXPECT_EQ(value->axValueType, kAXValueTypeCFRange);
  EXPECT_EQ(value->range, (RangePayload{2, 3}));

  SimRun unavailable(BuildTextFieldScene({}, json::array(), {}, {{"rangeValues", "unavailable"}}));
  EXPECT_EQ(unavailable.context->access.makeRangeValue(2, 3), std::nullopt);
}

TEST(AttributedStringForRange, PlainTextOfTheRange) {
  SimRun run(BuildTextFieldScene({}, json::array({"AXAttributedStringForRange"})));
  EXPECT_EQ(run.context->access.attributedStringForRange(handle("field"), RangePayload{1, 3}), u"ell");
}

TEST(AttributedStringForRange, NeverAskedWhenTheNamesLackIt) {
  SimRun run(BuildTextFieldScene({}, json::array({"AXStringForRange"})));
  EXPECT_EQ(run.context->access.attributedStringForRange(handle("field"), RangePayload{0, 2}), std::nullopt);
  EXPECT_EQ(calls(run, "copyParameterizedAttributeNames"), 1);
  EXPECT_EQ(calls(run, "createRangeValue"), 0);
  EXPECT_EQ(calls(run, "copyParameterizedAttributeValue"), 0);
}

TEST(AttributedStringForRange, AbsentWhenTheRangeCannotBeMadeOrTheQueryFails) {
  SimRun noRange(BuildTextFieldScene({}, json::array({"AXAttributedStringForRange"}), {},
                                     {{"rangeValues", "unavailable"}}));
  EXPECT_EQ(noRange.context->access.attributedStringForRange(handle("field"), RangePayload{0, 2}),
            std::nullopt);
  EXPECT_EQ(calls(noRange, "copyParameterizedAttributeValue"), 0);

  SimRun refusing(BuildTextFieldScene({}, json::array({"AXAttributedStringForRange"}), {{"attributedString", false}}));
  EXPECT_EQ(refusing.context->access.attributedStringForRange(handle("field"), RangePayload{0, 2}),
            std::nullopt);
  EXPECT_EQ(calls(refusing, "copyParameterizedAttributeValue"), 1);

  SimRun outside(BuildTextFieldScene({}, json::array({"AXAttributedStringForRange"})));
  EXPECT_EQ(outside.context->access.attributedStringForRange(handle("field"), RangePayload{4, 9}),
            std::nullopt);
}

TEST(SetSelectionRangeAttribute, WritesTheRange) {
  SimRun run(BuildTextFieldScene({"AXSelectedTextRange"}, json::array()));
  EXPECT_EQ(run.context->access.setSelectionRangeAttribute(handle("field"), RangePayload{1, 2}), std::nullopt);
  EXPECT_EQ(run.context->access.getSelectionRange(handle("field")), (RangePayload{1, 2}));
}

TEST(SetSelectionRangeAttribute, RejectedWriteIsSelectionSetFailedAndLeavesTheField) {
  SimRun run(BuildTextFieldScene({"AXSelectedTextRange"}, json::array(), {{"selectionWrite", {{"reject", -25200}}}}));
  EXPECT_EQ(run.context->access.setSelectionRangeAttribute(handle("field"), RangePayload{1, 2}),
            "selection_set_failed");
  EXPECT_EQ(run.context->access.getSelectionRange(handle("field")), (RangePayload{5, 0}));
  EXPECT_EQ(run.context->access.strictStringAttribute(handle("field"), "AXValue"), u"Hello");

  SimRun notSettable(BuildTextFieldScene(json::array(), json::array()));
  EXPECT_EQ(notSettable.context->access.setSelectionRangeAttribute(handle("field"), RangePayload{1, 2}),
            "selection_set_failed");
}

TEST(SetSelectionRangeAttribute, RangeThatCannotBeEncodedIsNeverWritten) {
  SimRun run(BuildTextFieldScene({"AXSelectedTextRange"}, json::array(), {}, {{"rangeValues", "unavailable"}}));
  EXPECT_EQ(run.context->access.setSelectionRangeAttribute(handle("field"), RangePayload{1, 2}),
            "range_encoding_failed");
  EXPECT_EQ(calls(run, "setAttributeValue"), 0);
  EXPECT_TRUE(run.state().writes.empty());
  EXPECT_EQ(run.context->access.getSelectionRange(handle("field")), (RangePayload{5, 0}));
}

TEST(ProcessIdentifier, ZeroWhenItCannotBeRead) {
  SimRun run(BuildProbeScene({}));
  EXPECT_EQ(run.context->access.processIdentifier(handle("probe")), 501);
  run.state().elementOrCreate("dead");  // an element without a pid
  EXPECT_EQ(run.context->access.processIdentifier(handle("dead")), 0);
  EXPECT_EQ(run.context->access.processIdentifier(handle("nobody")), 0);
  EXPECT_EQ(run.context->access.processIdentifier(nullptr), 0);
}

}  // namespace
}  // namespace caretaker::ax
