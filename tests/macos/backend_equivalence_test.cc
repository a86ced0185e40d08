#include <gtest/gtest.h>

#include "backend_scenarios.h"
#include "cli/run.h"
#include "fake/fake_platform.h"
#include "platform/sim/sim_platform.h"

namespace caretaker::testing {
namespace {

using nlohmann::json;

constexpr const char* kArgument0 = "/opt/caretaker/bin/caretaker";

std::vector<std::string> argumentsOf(const CommandCase& c) {
  std::vector<std::string> arguments{kArgument0};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  return arguments;
}

std::string describe(const CommandCase& c) {
  std::string text;
  for (const auto& a : c.arguments) text += a + " ";
  return text + c.standardInput;
}

// The desktop after a run, as the scene file would hold it. The range values
// the macOS backend creates are not the simulated desktop's calls: it creates
// one to learn whether it can, and one again for each write.
json sceneAfter(const platform::sim::SimPlatform& desktop) {
  json scene = desktop.state().toJson();
  if (scene.contains("log") && scene["log"].contains("calls")) scene["log"]["calls"].erase("createRangeValue");
  return scene;
}

// Every scene and command answers, byte for byte, what the simulated
// desktop's own backend answers, leaves the desktop in the same state (the
// same writes, events, pauses, HID calls and platform calls), and gives back
// every reference it took.
TEST(MacBackendOnFake, AnswersAndActsAsTheSimulatedDesktopDoes) {
  int runs = 0, successes = 0;
  for (const auto& variant : sceneVariants()) {
    const auto scene = platform::sim::SimState::fromJson(sceneOf(variant), variant.name);
    for (const auto& command : commandCases()) {
      SCOPED_TRACE(std::string(variant.name) + ": " + describe(command));
      const auto arguments = argumentsOf(command);
      const auto input = [&] { return command.standardInput; };

      platform::sim::SimPlatform simulated(scene);
      cli::StringSink expected;
      cli::run(arguments, input, expected, simulated);

      platform::sim::SimPlatform desktop(scene);
      const auto run = macos_fake::runCommand(desktop, arguments, input);

      EXPECT_EQ(run.output, expected.text);
      EXPECT_EQ(sceneAfter(desktop), sceneAfter(simulated));
      EXPECT_TRUE(run.ledger.balanced()) << run.ledger.toJson().dump();
      ++runs;
      if (expected.text.find(R"("success":true)") != std::string::npos) ++successes;
      if (HasFailure()) return;
    }
  }
  // The table reaches both outcomes, many times over.
  EXPECT_GT(successes, runs / 5);
  EXPECT_LT(successes, runs - runs / 5);
}

}  // namespace
}  // namespace caretaker::testing
