#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend_scenarios.h"
#include "support/process_runner.h"

namespace caretaker::testing {
namespace {

using nlohmann::json;

ProcessResult runBinary(const char* binary, const std::string& scene, const CommandCase& command) {
  char path[] = "/tmp/caretaker-macos-scene-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream f(path);
    f << scene;
  }
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
  ProcessResult result = runProcess(argv, command.standardInput, {std::string("CARETAKER_SCENE=") + path});
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  result.sceneAfter = s.str();
  std::remove(path);
  return result;
}

// The example scenes through both binaries, a command of each kind (the
// in-process tests take every command through the backend): the same bytes
// on standard output, standard input read, nothing on standard error, exit
// status 0, and the macOS backend's ledger balanced in the scene it writes
// back.
TEST(MacFakeBinary, AnswersTheExamplesAsCaretakerSimDoes) {
  const std::vector<CommandCase> commands = {
      {{"permission-status"}, ""},
      {{"write-pasteboard", "--payload-stdin"}, R"({"text":"Grüße","transient":true})"},
      {{"set-caps-lock-state", R"({"capsLockEnabled":true})"}, ""},
      {{"type-text", R"({"text":"a	b","expectedTarget":{"pid":501,"windowId":12}})"}, ""},
      {{"get-focused-element"}, ""},
      {{"insert-text", R"({"text":"hello"})"}, ""},
  };
  for (const char* example : {"textedit.json", "desktop.json"}) {
    const std::string scene = exampleText(example);
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(example) + ": " + (command.arguments.empty() ? "" : command.arguments[0]));
      const ProcessResult expected = runBinary(CARETAKER_SIM_BINARY, scene, command);
      const ProcessResult actual = runBinary(CARETAKER_MACOS_FAKE_BINARY, scene, command);
      EXPECT_EQ(actual.out, expected.out);
      EXPECT_EQ(actual.err, "");
      EXPECT_EQ(actual.exitStatus, 0);
      const json after = json::parse(actual.sceneAfter, nullptr, false);
      ASSERT_TRUE(after.is_object()) << actual.sceneAfter;
      EXPECT_EQ(after["macosLedger"]["balanced"], true) << after["macosLedger"].dump();
    }
  }
}

TEST(MacFakeBinary, AMissingSceneIsAnsweredOnOneLine) {
  const ProcessResult r = runProcess({CARETAKER_MACOS_FAKE_BINARY, "permission-status"}, "", {"CARETAKER_SCENE="});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(R"("reason":"unexpected_error")"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

}  // namespace
}  // namespace caretaker::testing
