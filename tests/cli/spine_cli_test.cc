/*
 * Runs whole programs and compares what they print, from argument and payload handling through the
 * permission check to the final JSON line. Most runs use the simulator, whose scene text sets
 * whether the process is trusted, its pid and the secure input state; the last test runs the
 * production binary instead. Failures are told by the reason field and not by the exit status,
 * which these tests expect to be 0 even for a broken payload or scene.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/process_runner.h"

namespace caretaker::testing {
namespace {

constexpr const char* kTrustedScene = R"({"trusted": true, "helper": {"pid": 4000}})";
constexpr const char* kUntrustedScene = R"({"trusted": false, "secureInput": true, "helper": {"pid": 4000}})";
// The pid comes from the scene, and bundlePath is the directory of executablePath. The answers
// write each slash as \/, so the expected text has to do the same.
constexpr const char* kIdentity =
    R"("helperIdentity":{"bundleIdentifier":"","bundlePath":"\/opt\/caretaker\/bin","executablePath":"\/opt\/caretaker\/bin\/caretaker-sim","processIdentifier":4000})";

std::string line(const std::string& body) { return body + "\n"; }

// One run and its answer. The expected text leaves out the closing newline, which line() adds at
// the comparison.
struct CliCase {
  const char* name;
  const char* scene;
  std::vector<std::string> arguments;
  std::string standardInput;
  std::string expected;
};

TEST(SpineCli, AnswersEveryRunWithExactlyOneLine) {
  // Keys come out in alphabetical order, so the permission and identity fields open each answer
  // and can be shared as a prefix.
  const std::string granted = std::string(R"({"accessibilityPermission":"granted",)") + kIdentity;
  const std::string denied = std::string(R"({"accessibilityPermission":"denied",)") + kIdentity;
  // The cases also pin the order of the checks. A bad payload is reported before the command is
  // looked at, so an empty name with "{" gets the JSON error, and payload errors carry no
  // usedMethod even when permission-status was named. Unknown names in an untrusted scene get the
  // permission refusal, while secure-input-status succeeds there. For the lone surrogate, the
  // escape ends at byte 15 and the error falls on the quote at 16, where the second half should
  // have begun.
  const std::vector<CliCase> cases = {
      {"no command", kTrustedScene, {}, "",
       granted + R"(,"message":"Expected command name.","reason":"invalid_arguments","success":false})"},
      {"permission granted", kTrustedScene, {"permission-status"}, "",
       granted + R"(,"success":true,"usedMethod":"permission-status"})"},
      {"permission denied", kUntrustedScene, {"permission-status"}, "",
       denied + R"(,"message":"Accessibility permission is required.","reason":"accessibility_denied","success":false,"usedMethod":"permission-status"})"},
      {"secure input on, untrusted", kUntrustedScene, {"secure-input-status"}, "",
       denied + R"(,"secureInputEnabled":true,"success":true,"usedMethod":"secure-input-status"})"},
      {"secure input off", kTrustedScene, {"secure-input-status"}, "",
       granted + R"(,"secureInputEnabled":false,"success":true,"usedMethod":"secure-input-status"})"},
      {"unknown name, untrusted", kUntrustedScene, {"no-such-command"}, "",
       denied + R"(,"message":"Accessibility permission is required.","reason":"accessibility_denied","success":false})"},
      {"name in other letter case is unknown", kUntrustedScene, {"Permission-Status"}, "",
       denied + R"(,"message":"Accessibility permission is required.","reason":"accessibility_denied","success":false})"},
      {"empty name with malformed payload", kTrustedScene, {"", "{"}, "",
       granted + R"(,"message":"Payload is not valid JSON: unexpected end of input at byte 2.","reason":"invalid_json","success":false})"},
      {"spaces only", kTrustedScene, {"permission-status", "  "}, "",
       granted + R"(,"message":"Payload is not valid JSON: unexpected end of input at byte 3.","reason":"invalid_json","success":false})"},
      {"stdin not UTF-8", kTrustedScene, {"permission-status", "--payload-stdin"}, "\xff",
       granted + R"(,"message":"Payload is not valid UTF-8.","reason":"invalid_json","success":false})"},
      {"argument not UTF-8", kTrustedScene, {"permission-status", "{\"text\":\"\xc0\xaf\"}"}, "",
       granted + R"(,"message":"Payload is not valid UTF-8.","reason":"invalid_json","success":false})"},
      {"empty stdin payload", kTrustedScene, {"permission-status", "--payload-stdin"}, "",
       granted + R"(,"success":true,"usedMethod":"permission-status"})"},
      {"lone escaped surrogate", kTrustedScene, {"permission-status", R"({"text":"\ud800"})"}, "",
       granted + R"(,"message":"Payload is not valid JSON: syntax error at byte 16.","reason":"invalid_json","success":false})"},
      {"wrong field type", kTrustedScene, {"permission-status", R"({"transient":"yes"})"}, "",
       granted + R"(,"message":"Payload field transient must be a boolean.","reason":"invalid_json","success":false})"},
      {"range without length", kTrustedScene, {"permission-status", R"({"range":{"location":1}})"}, "",
       granted + R"(,"message":"Payload field range requires integer members location and length.","reason":"invalid_json","success":false})"},
      {"payload flag as the command name", kUntrustedScene, {"--payload-stdin"}, "",
       denied + R"(,"message":"Accessibility permission is required.","reason":"accessibility_denied","success":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = runSim(c.scene, c.arguments, c.standardInput);
    // Comparing the whole output catches a second line or a missing newline as well as wrong
    // fields.
    EXPECT_EQ(r.out, line(c.expected));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
  }
}

TEST(SpineCli, LargeAndDeepPayloadsStillGetOneLine) {
  // 50 MiB has to go through standard input, as Linux limits a single argument to far less.
  const std::string big = "{\"text\":\"" + std::string(50 * 1024 * 1024, 'a') + "\"}";
  ProcessResult r = runSim(kTrustedScene, {"permission-status", "--payload-stdin"}, big);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.out.find(R"("success":true)"), std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);

  const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  r = runSim(kTrustedScene, {"permission-status", "--payload-stdin"}, deep);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.out.find(R"("success":true)"), std::string::npos);

  // Here the array itself is the outermost value and never closes, so the parser meets the end of
  // input with 100000 levels open.
  const std::string unclosed = std::string(100000, '[');
  r = runSim(kTrustedScene, {"permission-status", "--payload-stdin"}, unclosed);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.out.find(R"("reason":"invalid_json")"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(SpineCli, AMissingOrMalformedSceneIsAnUnexpectedError) {
  // runSim takes the scene's text, so a path that does not exist has to be set through the
  // environment with runProcess.
  ProcessResult r = runProcess({CARETAKER_SIM_BINARY, "permission-status"}, "",
                               {"CARETAKER_SCENE=/nonexistent/scene.json"});
  EXPECT_EQ(r.exitStatus, 0);
  // The x delimiter is needed because the message contains a parenthesis followed by a quote,
  // which would end a plain raw string early.
  EXPECT_NE(r.out.find(R"x("message":"scene file \/nonexistent\/scene.json: cannot be read (No such file or directory)","reason":"unexpected_error","success":false)x"),
            std::string::npos)
      << r.out;
  r = runSim("{\"trusted\": tru", {"permission-status"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.out.find(R"("reason":"unexpected_error")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("not valid JSON"), std::string::npos) << r.out;
  EXPECT_EQ(r.sceneAfter, "{\"trusted\": tru");  // left as it was
}

TEST(SpineCli, TheSceneIsWrittenBackWithTheRunLogged) {
  const ProcessResult r = runSim(kTrustedScene, {"permission-status"});
  // The scene file gains a count of the platform calls made; one permission-status run asks for
  // trust once.
  EXPECT_NE(r.sceneAfter.find("\"isProcessTrusted\":1"), std::string::npos) << r.sceneAfter;
}

TEST(SpineCli, TheProductionBinaryAnswersAsAMachineWithoutADesktop) {
  const ProcessResult r = runCaretaker({"permission-status"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // Paths and pid vary by machine, so they are matched by shape: the pid must be a positive number
  // without leading zeros. The literal runs on to the next line on purpose, as that line break is
  // the newline the output must end with.
  const std::regex shape(
      R"(\{"accessibilityPermission":"denied","helperIdentity":\{"bundleIdentifier":"","bundlePath":"[^"]+","executablePath":"[^"]+\\/caretaker","processIdentifier":[1-9][0-9]*\},"message":"Accessibility permission is required.","reason":"accessibility_denied","success":false,"usedMethod":"permission-status"\}
)");
  // regex_match has to cover the whole output, so text before or after the line fails.
  EXPECT_TRUE(std::regex_match(r.out, shape)) << r.out;
}

}  // namespace
}  // namespace caretaker::testing
