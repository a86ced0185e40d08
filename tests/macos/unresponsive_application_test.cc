#include <gtest/gtest.h>

#include "backend_scenarios.h"
#include "fake/fake_platform.h"
#include "platform/macos/messaging_timeout.h"
#include "platform/sim/sim_platform.h"

namespace caretaker::testing {
namespace {

using nlohmann::json;

// An application that stops answering holds each accessibility call for the
// element's messaging timeout. The first call that runs into it ends the
// waiting: every later call that needs an answer fails at once, so a whole
// command waits out one timeout, not one per call.
TEST(UnresponsiveApplication, ACommandWaitsOutOneTimeoutAtMost) {
  const std::vector<SceneVariant> scenes = {
      {"the focused field stopped answering", "textedit.json", R"({"elements":{"field":{"unresponsive":true}}})"},
      {"the whole application stopped answering", "textedit.json",
       R"({"elements":{"field":{"unresponsive":true},"window":{"unresponsive":true},"textedit":{"unresponsive":true}}})"},
  };
  const std::vector<CommandCase> commands = {
      {{"get-focused-element"}, ""},
      {{"insert-text", R"({"text":"hello"})"}, ""},
      {{"set-selection", R"({"range":{"location":0,"length":1}})"}, ""},
      {{"describe-frontmost-application"}, ""},
      {{"type-text", R"({"text":"hello","expectedTarget":{"pid":501,"windowId":12}})"}, ""},
      {{"trigger-paste-shortcut", R"({"pasteGuard":{"pid":501,"bundleIdentifier":"com.apple.TextEdit","windowId":12}})"},
       ""},
  };
  const auto timeoutNanos = static_cast<std::int64_t>(platform::macos::kMessagingTimeoutSeconds * 1e9);
  for (const auto& scene : scenes) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(scene.name) + ": " + command.arguments[0]);
      auto desktop = platform::sim::SimPlatform::fromJson(sceneOf(scene));
      std::vector<std::string> arguments{"caretaker"};
      arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
      const auto run = macos_fake::runCommand(*desktop, arguments, [] { return std::string(); });

      const json response = json::parse(run.output, nullptr, false);
      ASSERT_TRUE(response.is_object()) << run.output;
      EXPECT_TRUE(run.ledger.balanced()) << run.ledger.toJson().dump();
      // Time passes on the desktop's clock only through the command's own
      // pauses and through calls waiting for an answer.
      std::int64_t pauses = 0;
      for (const auto& s : desktop->state().sleeps) pauses += static_cast<std::int64_t>(s.get<double>() * 1e9 + 0.5);
      const std::int64_t waited = desktop->state().virtualNanos - pauses;
      EXPECT_GE(waited, 0);
      EXPECT_LE(waited, timeoutNanos) << run.output;
      if (command.arguments[0] == "insert-text") {
        EXPECT_EQ(response["success"], false) << run.output;
        EXPECT_EQ(*desktop->state().element("field")->text->value, u"Hi");
      }
    }
  }
}

}  // namespace
}  // namespace caretaker::testing
