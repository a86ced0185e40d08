/*
 * Runs the built programs and checks which first arguments get a plain-text answer and which still
 * get the JSON line. --version and --help are tried on both the production binary and the
 * simulator, the latter without a scene. Near misses of those flags then run against an untrusted
 * scene, where a refusal for lack of permission shows that the argument was handled as a command
 * name.
 */
#include <gtest/gtest.h>

#include "support/process_runner.h"

namespace caretaker::testing {
namespace {

const std::string kVersionSuffix =
    std::string(" ") + CARETAKER_EXPECTED_RELEASE + " (protocol " + CARETAKER_EXPECTED_PROTOCOL + ")\n";

// The plain-text answers need neither a scene nor a desktop.
ProcessResult runSimWithoutScene(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{CARETAKER_SIM_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProcess(argv, "", {"CARETAKER_SCENE="});
}

TEST(ProgramInformationCli, VersionIsOneLineWithReleaseAndProtocol) {
  const ProcessResult production = runCaretaker({"--version"});
  EXPECT_EQ(production.out, "caretaker" + kVersionSuffix);
  const ProcessResult sim = runSimWithoutScene({"--version"});
  EXPECT_EQ(sim.out, "caretaker-sim" + kVersionSuffix);
  for (const ProcessResult& r : {production, sim}) {
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
  }
}

TEST(ProgramInformationCli, HelpNamesEveryCommandThePayloadAndTheReference) {
  const ProcessResult r = runCaretaker({"--help"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // rfind with position 0 can match only at the very start, so this is a "starts with" check.
  EXPECT_EQ(r.out.rfind("Usage: caretaker COMMAND [PAYLOAD-JSON | --payload-stdin]\n", 0), 0u) << r.out;
  for (const char* word :
       {"secure-input-status", "permission-status", "write-pasteboard", "get-caps-lock-state", "set-caps-lock-state",
        "trigger-paste-shortcut", "type-text", "describe-frontmost-application", "get-focused-element",
        "describe-focused-element", "get-selection", "set-selection", "insert-text", "replace-selection",
        "--payload-stdin", "man caretaker", "protocol.md"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  const ProcessResult sim = runSimWithoutScene({"--help", "ignored"});
  EXPECT_EQ(sim.exitStatus, 0);
  EXPECT_EQ(sim.out.rfind("Usage: caretaker-sim ", 0), 0u) << sim.out;
  EXPECT_NE(sim.out.find("CARETAKER_SCENE"), std::string::npos) << sim.out;
}

TEST(ProgramInformationCli, EveryOtherArgumentKeepsTheOneJsonLine) {
  constexpr const char* kUntrusted = R"({"trusted": false, "helper": {"pid": 4000}})";
  // Only the end of the line is compared, because the part before it holds the helper's identity.
  // There is no usedMethod, since the name was not recognised.
  const std::string denied =
      R"("message":"Accessibility permission is required.","reason":"accessibility_denied","success":false})";
  struct Case {
    std::vector<std::string> arguments;
    std::string ending;
  };
  // In the last case the first dash could begin a negative number, so the error falls on the
  // second, at byte 2. The scene is untrusted there too, yet the payload error is what gets
  // reported: the payload is read before permission matters.
  const std::vector<Case> cases = {
      // Only the exact first argument asks for text; look-alikes are unknown commands.
      {{"-V"}, denied},
      {{"-h"}, denied},
      {{"--Version"}, denied},
      {{"--help=all"}, denied},
      {{"--version "}, denied},
      {{"version"}, denied},
      // In the payload's place the flag is the payload, and not JSON.
      {{"permission-status", "--version"},
       R"("message":"Payload is not valid JSON: syntax error at byte 2.","reason":"invalid_json","success":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ProcessResult r = runSim(kUntrusted, c.arguments);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    // Without this guard the unsigned subtraction below could wrap round and make substr throw.
    // The extra 1 is the newline.
    ASSERT_GE(r.out.size(), c.ending.size() + 1);
    EXPECT_EQ(r.out.substr(0, 1), "{");
    EXPECT_EQ(r.out.substr(r.out.size() - c.ending.size() - 1), c.ending + "\n") << r.out;
  }
}

}  // namespace
}  // namespace caretaker::testing
