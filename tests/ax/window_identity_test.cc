#include "ax/window_identity.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_accessibility.h"
#include "support/scene_builder.h"

namespace caretaker::ax {
namespace {

using nlohmann::json;
using testing::SimRun;

Element handle(const std::string& id) { return std::make_shared<platform::sim::SimElementHandle>(id); }

int calls(SimRun& run, const char* operation) { return run.state().calls.value(operation, 0); }

// TextEdit (pid 501, element "app") focused system-wide, with its focused
// window "window" numbered 12 and titled "Untitled", and a text field "field"
// inside it. `patch` is merged into the scene (JSON merge patch).
std::string BuildTextEditScene(const json& patch = json::object()) {
  json scene = json::parse(R"({
    "trusted": true,
    "applications": [{"pid": 501, "bundleIdentifier": "com.apple.TextEdit", "name": "TextEdit", "element": "app"}],
    "frontmost": 501,
    "elements": {
      "systemWide": {"attributes": {"AXFocusedApplication": {"element": "app"}}},
      "app": {"pid": 501, "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "window"}}},
      "window": {"pid": 501, "windowNumber": 12, "attributes": {"AXRole": "AXWindow", "AXTitle": "Untitled"}},
      "other": {"pid": 501, "windowNumber": 13, "attributes": {"AXRole": "AXWindow", "AXTitle": "Other"}},
      "field": {"pid": 501, "attributes": {"AXRole": "AXTextField", "AXWindow": {"element": "window"}}}
    }
  })");
  scene.merge_patch(patch);
  return scene.dump();
}

TEST(FocusedApplicationPid, PidOfTheSystemWideFocusedApplication) {
  SimRun run(BuildTextEditScene());
  EXPECT_EQ(run.context->windows.focusedApplicationPid(), 501);
}

TEST(FocusedApplicationPid, AbsentForPidZeroUnreadableOrNoApplication) {
  SimRun zero(BuildTextEditScene({{"elements", {{"app", {{"pid", 0}}}}}}));
  EXPECT_EQ(zero.context->windows.focusedApplicationPid(), std::nullopt);

  SimRun negative(BuildTextEditScene({{"elements", {{"app", {{"pid", -4}}}}}}));
  EXPECT_EQ(negative.context->windows.focusedApplicationPid(), std::nullopt);

  SimRun dead(BuildTextEditScene({{"elements", {{"app", {{"pid", nullptr}}}}}}));
  EXPECT_EQ(dead.context->windows.focusedApplicationPid(), std::nullopt);

  SimRun none(BuildTextEditScene({{"elements", {{"systemWide", {{"attributes", {{"AXFocusedApplication", nullptr}}}}}}}}));
  EXPECT_EQ(none.context->windows.focusedApplicationPid(), std::nullopt);

  SimRun notElement(BuildTextEditScene({{"elements", {{"systemWide", {{"attributes", {{"AXFocusedApplication", 501}}}}}}}}));
  EXPECT_EQ(notElement.context->windows.focusedApplicationPid(), std::nullopt);
}

TEST(FocusedWindowElement, TheElementsOwnWindowFirst) {
  SimRun run(BuildTextEditScene({{"elements", {{"field", {{"attributes", {{"AXWindow", {{"element", "other"}}}}}}}}}}));
  EXPECT_EQ(platform::sim::elementId(run.context->windows.focusedWindowElement(handle("field"))), "other");
}

TEST(FocusedWindowElement, ElseTheApplicationsFocusedWindow) {
  SimRun run(BuildTextEditScene({{"elements", {{"field", {{"attributes", {{"AXWindow", nullptr}}}}}}}}));
  EXPECT_EQ(platform::sim::elementId(run.context->windows.focusedWindowElement(handle("field"))), "window");

  SimRun notElement(BuildTextEditScene({{"elements", {{"field", {{"attributes", {{"AXWindow", "window"}}}}}}}}));
  EXPECT_EQ(platform::sim::elementId(notElement.context->windows.focusedWindowElement(handle("field"))), "window");
}

TEST(FocusedWindowElement, AbsentWithoutEither) {
  SimRun run(BuildTextEditScene({{"elements",
                                  {{"field", {{"attributes", {{"AXWindow", nullptr}}}}},
                                   {"app", {{"attributes", {{"AXFocusedWindow", nullptr}}}}}}}}));
  EXPECT_EQ(run.context->windows.focusedWindowElement(handle("field")), nullptr);
}

TEST(FocusedWindowId, NumberOfTheApplicationsFocusedWindow) {
  SimRun run(BuildTextEditScene());
  EXPECT_EQ(run.context->windows.focusedWindowId(501), 12u);
  EXPECT_EQ(run.context->windows.focusedWindowId(777), std::nullopt);
}

TEST(WindowIdentifier, WindowNumberZeroOrAnErrorIsAbsent) {
  SimRun run(BuildTextEditScene({{"elements",
                                  {{"window", {{"windowNumber", 0}}},
                                   {"other", {{"windowNumber", {{"error", -25202}}}}}}}}));
  EXPECT_EQ(run.context->windows.windowIdentifier(handle("window")), std::nullopt);
  EXPECT_EQ(run.context->windows.windowIdentifier(handle("other")), std::nullopt);
  EXPECT_EQ(run.context->windows.windowIdentifier(handle("field")), std::nullopt);
}

TEST(WindowIdentifier, TheAccessorIsLookedUpOncePerProcess) {
  SimRun run(BuildTextEditScene());
  EXPECT_EQ(calls(run, "lookupWindowNumberAccessor"), 0);
  EXPECT_EQ(run.context->windows.windowIdentifier(handle("window")), 12u);
  EXPECT_EQ(run.context->windows.windowIdentifier(handle("other")), 13u);
  EXPECT_EQ(run.context->windows.focusedWindowId(501), 12u);
  EXPECT_EQ(calls(run, "lookupWindowNumberAccessor"), 1);
  EXPECT_EQ(calls(run, "windowNumber"), 3);
}

TEST(WindowIdentifier, AMissingAccessorIsLookedUpOnceAndRemovesEveryWindowId) {
  SimRun run(BuildTextEditScene({{"windowNumberAccessor", false}}));
  EXPECT_EQ(run.context->windows.windowIdentifier(handle("window")), std::nullopt);
  EXPECT_EQ(run.context->windows.windowIdentifier(handle("other")), std::nullopt);
  EXPECT_EQ(run.context->windows.focusedWindowId(501), std::nullopt);
  EXPECT_EQ(calls(run, "lookupWindowNumberAccessor"), 1);
  EXPECT_EQ(calls(run, "windowNumber"), 0);
  // Everything else keeps working.
  EXPECT_EQ(run.context->windows.focusedWindowTitle(handle("field")), u"Untitled");
}

TEST(FocusedWindowTitle, LenientTitleOfTheElementsWindow) {
  SimRun run(BuildTextEditScene());
  EXPECT_EQ(run.context->windows.focusedWindowTitle(handle("field")), u"Untitled");

  SimRun numbered(BuildTextEditScene({{"elements", {{"window", {{"attributes", {{"AXTitle", 7}}}}}}}}));
  EXPECT_EQ(numbered.context->windows.focusedWindowTitle(handle("field")), u"7");

  SimRun untitled(BuildTextEditScene({{"elements", {{"window", {{"attributes", {{"AXTitle", nullptr}}}}}}}}));
  EXPECT_EQ(untitled.context->windows.focusedWindowTitle(handle("field")), std::nullopt);

  SimRun windowless(BuildTextEditScene({{"elements",
                                         {{"field", {{"attributes", {{"AXWindow", nullptr}}}}},
                                          {"app", {{"attributes", {{"AXFocusedWindow", nullptr}}}}}}}}));
  EXPECT_EQ(windowless.context->windows.focusedWindowTitle(handle("field")), std::nullopt);
}

}  // namespace
}  // namespace caretaker::ax
