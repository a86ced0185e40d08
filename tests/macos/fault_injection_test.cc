#include <gtest/gtest.h>

#include "backend_scenarios.h"
#include "fake/fake_platform.h"
#include "platform/sim/sim_platform.h"

namespace caretaker::testing {
namespace {

using nlohmann::json;

// What a command changed on the desktop: field values, the pasteboard's
// plain text (a missing marker type is reported, not a failure), posted key
// events and the caps lock state.
json effects(const platform::sim::SimState& state) {
  json out;
  for (const auto& [id, element] : state.elements) {
    if (!element.text) continue;
    // A write still pending counts as made.
    const auto& value = element.text->pendingValue ? element.text->pendingValue : element.text->value;
    out["values"][id] = value ? platform::sim::fromU16(*value) : json();
  }
  const json pasteboard = state.scene.value("pasteboard", json::object());
  out["pasteboard"] = pasteboard.value("items", json::object()).value("public.utf8-plain-text", json());
  out["events"] = state.events;
  out["capsLock"] = state.scene.value("hid", json::object()).value("capsLock", false);
  return out;
}

struct Outcome {
  macos_fake::FakeRun run;
  json effects;
};

Outcome runWith(const platform::sim::SimState& scene, const CommandCase& command, macos_fake::FaultPlan plan) {
  platform::sim::SimPlatform desktop(scene);
  std::vector<std::string> arguments{"/opt/caretaker/bin/caretaker"};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  auto run = macos_fake::runCommand(desktop, arguments, [&] { return command.standardInput; }, plan);
  return Outcome{std::move(run), effects(desktop.state())};
}

// One command of each road through the platform (commands that share a road,
// such as the inspection commands, fail the same calls), on the text field
// and, for the roads through the focused element, below a wrapper, where the
// descendant search runs.
struct Road {
  const char* scene;
  CommandCase command;
};

const std::vector<Road>& roads() {
  static const std::vector<Road> all = {
      {"text field", {{"permission-status"}, ""}},
      {"text field",
       {{"write-pasteboard", R"({"text":"Grüße","transient":true,"sourceBundleIdentifier":"org.example.Dictation"})"},
        ""}},
      {"text field", {{"get-caps-lock-state"}, ""}},
      {"text field", {{"set-caps-lock-state", R"({"capsLockEnabled":true})"}, ""}},
      {"text field",
       {{"trigger-paste-shortcut",
         R"({"pasteGuard":{"pid":501,"bundleIdentifier":"com.apple.TextEdit","windowId":12}})"},
        ""}},
      {"text field", {{"type-text", R"({"text":"a😀\tb","expectedTarget":{"pid":501,"windowId":12}})"}, ""}},
      {"text field", {{"describe-frontmost-application"}, ""}},
      {"text field", {{"get-focused-element"}, ""}},
      {"text field", {{"set-selection", R"({"range":{"location":1,"length":1}})"}, ""}},
      {"text field", {{"insert-text", R"({"text":"hello"})"}, ""}},
      {"text field", {{"replace-selection", R"({"text":"é","range":{"location":0,"length":1}})"}, ""}},
      {"focus in the wrapped body", {{"get-focused-element"}, ""}},
      {"focus in the wrapped body", {{"set-selection", R"({"range":{"location":1,"length":1}})"}, ""}},
      {"focus in the wrapped body", {{"insert-text", R"({"text":"hello"})"}, ""}},
  };
  return all;
}

const SceneVariant& variantNamed(const std::string& name) {
  for (const auto& v : sceneVariants()) {
    if (name == v.name) return v;
  }
  throw std::logic_error("no scene variant " + name);
}

// Any one platform call that can fail fails, in turn, on every road: an
// object that cannot be created, an attribute copy that answers an error (or
// success without a value), a write the application refuses, a HID call
// that fails. Every run still answers one JSON line, gives back every
// reference and HID handle it took, and reports success only with the
// effects of a run without the failure.
TEST(MacBackendOnFake, EveryFailingCallStillAnswersAndReleasesEverything) {
  long runs = 0;
  for (const auto& [sceneName, command] : roads()) {
    const SceneVariant& variant = variantNamed(sceneName);
    const auto scene = platform::sim::SimState::fromJson(sceneOf(variant), variant.name);
    const Outcome clean = runWith(scene, command, {});
    const long calls = macos_fake::fallibleCalls();
    const std::vector<long> copies = macos_fake::attributeCopyCalls();
    ASSERT_TRUE(clean.run.ledger.balanced());

    std::vector<macos_fake::FaultPlan> plans;
    for (long call = 1; call <= calls; ++call) plans.push_back({call, false});
    for (long call : copies) plans.push_back({call, true});
    for (const auto& plan : plans) {
      SCOPED_TRACE(std::string(variant.name) + ": " + (command.arguments.empty() ? "" : command.arguments[0]) +
                   ", failing call " + std::to_string(plan.failCall) +
                   (plan.copySucceedsWithoutValue ? " (without value)" : ""));
      const Outcome faulted = runWith(scene, command, plan);
      ++runs;
      const std::string& out = faulted.run.output;
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.find('\n'), out.size() - 1);
      const json response = json::parse(out, nullptr, false);
      ASSERT_TRUE(response.is_object()) << out;
      ASSERT_TRUE(response.contains("success") && response["success"].is_boolean()) << out;
      EXPECT_TRUE(faulted.run.ledger.balanced()) << faulted.run.ledger.toJson().dump();
      if (response["success"] == true) {
        EXPECT_EQ(faulted.effects, clean.effects) << out;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(runs, 1000);
}

}  // namespace
}  // namespace caretaker::testing
