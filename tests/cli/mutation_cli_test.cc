#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "mutation/field_scenes.h"
#include "support/process_runner.h"

namespace caretaker::testing {
namespace {

using nlohmann::json;

const std::string kHeader = R"({"accessibilityPermission":"granted",)";
const std::string kIdentity =
    R"("focusDiscovery":"ax_focus","helperIdentity":{"bundleIdentifier":"","bundlePath":"\/opt\/caretaker\/bin",)"
    R"("executablePath":"\/opt\/caretaker\/bin\/caretaker-sim","processIdentifier":4000},)";
const std::string kFocusedElementResolution =
    R"("resolutionDiagnostics":{"chosenDepth":0,"descendantCandidatesConsidered":0,"focusedEditable":true,)"
    R"("focusedIdentifier":"","focusedRole":"AXTextField","focusedStableDirectTextTarget":true,"focusedTitle":"",)"
    R"("strategy":"focused-element"},)";
const std::string kPlainNativeCapabilities =
    R"("targetCapabilities":{"browserApp":false,"cautiousEditorTarget":false,"deliveryBucket":"plain_native",)"
    R"("editable":true,"hasSelectionRange":true,"hasStringValue":true,"nativeValueSelectionPath":true,"secure":false,)"
    R"("stableDirectTextTarget":true,"supportsAttributedStringForRange":true,"supportsSelectedTextSet":true,)"
    R"("supportsSelectionSet":true,"supportsValueSet":true,"webArea":false})";

// The single-line field of the scene after "Hi" became "Hi hello ".
const std::string kFieldAfterInsert =
    R"("targetInfo":{"ancestorRoles":["AXWindow","AXApplication"],"appName":"TextEdit","browserApp":false,)"
    R"("bundleIdentifier":"com.apple.TextEdit","deliveryBucket":"plain_native","editable":true,)"
    R"("elementDescription":"","fingerprint":"501|com.apple.TextEdit|AXTextField||||Untitled","help":"",)"
    R"("identifier":"","pid":501,"role":"AXTextField","roleDescription":"text field","secure":false,)"
    R"("selectionRange":{"length":0,"location":9},"stableDirectTextTarget":true,"subrole":"",)"
    R"("supportsAttributedStringForRange":true,"supportsSelectedTextSet":true,"supportsSelectionSet":true,)"
    R"("supportsValueSet":true,"title":"","valueLength":9,"webArea":false,"windowId":77,"windowTitle":"Untitled"},)";

TEST(MutationCli, InsertTextIntoSingleLineFieldIsVerified) {
  const ProcessResult r = runSim(singleLineField("Hi", json::array({2, 0})).dump(), {"insert-text", R"({"text":"hello"})"});
  EXPECT_EQ(r.out,
            kHeader +
                R"("details":{"caretVerified":true,"chosenStrategy":"selected-text-replacement",)"
                R"("directTargetTrusted":true,"directTargetTrustReason":"post_value_verified",)"
                R"("insertedRange":{"length":7,"location":2},"postSelectionRange":{"length":0,"location":9},)"
                R"("rangeVerification":{"caretContextVerified":true,"insertedTextVerified":true,)"
                R"("proxyPatternDetected":false,"supportsAttributedStringForRange":true},)"
                R"("requestedRange":{"length":0,"location":2},)" +
                kFocusedElementResolution +
                R"("spacingPolicyApplied":{"finalTextLength":7,"leadingSpace":true,"mode":"single_space_boundaries",)"
                R"("originalTextLength":5,"trailingSpace":true},)" +
                kPlainNativeCapabilities + "}," + kIdentity +
                R"("insertedRange":{"length":7,"location":2},"selectionRange":{"length":0,"location":9},)"
                R"("success":true,)" +
                kFieldAfterInsert + R"("usedMethod":"ax-value-selection"})" + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
  const json after = json::parse(r.sceneAfter);
  EXPECT_EQ(after["elements"]["field"]["text"]["value"], "Hi hello ");
  EXPECT_EQ(after["elements"]["field"]["text"]["selection"], json::array({9, 0}));
}

TEST(MutationCli, PasswordFieldIsRefusedWithoutWriting) {
  const json scene = singleLineField("secret", json::array({6, 0}), {fieldAttribute("AXSubrole", "AXSecureTextField")});
  const ProcessResult r = runSim(scene.dump(), {"insert-text", R"({"text":"hello"})"});
  EXPECT_EQ(r.out,
            kHeader +
                R"("details":{"caretVerified":false,"chosenStrategy":"rejected-secure-field",)"
                R"("postSelectionRange":{"length":0,"location":6},"requestedRange":{"length":0,"location":6},)"
                R"("resolutionDiagnostics":{"chosenDepth":0,"descendantCandidatesConsidered":0,"focusedEditable":true,)"
                R"("focusedIdentifier":"","focusedRole":"AXTextField","focusedStableDirectTextTarget":false,)"
                R"("focusedTitle":"","strategy":"focused-element"},)"
                R"("targetCapabilities":{"browserApp":false,"cautiousEditorTarget":false,)"
                R"("deliveryBucket":"editable_unstable","editable":true,"hasSelectionRange":true,"hasStringValue":true,)"
                R"("nativeValueSelectionPath":false,"secure":true,"stableDirectTextTarget":false,)"
                R"("supportsAttributedStringForRange":true,"supportsSelectedTextSet":true,"supportsSelectionSet":true,)"
                R"("supportsValueSet":true,"webArea":false}},)" +
                kIdentity +
                R"("message":"Secure text fields are not supported.","reason":"secure_field",)"
                R"("selectionRange":{"length":0,"location":6},"success":false,)"
                R"("targetInfo":{"ancestorRoles":["AXWindow","AXApplication"],"appName":"TextEdit","browserApp":false,)"
                R"("bundleIdentifier":"com.apple.TextEdit","deliveryBucket":"editable_unstable","editable":true,)"
                R"("elementDescription":"","fingerprint":"501|com.apple.TextEdit|AXTextField|AXSecureTextField|||Untitled",)"
                R"("help":"","identifier":"","pid":501,"role":"AXTextField","roleDescription":"text field","secure":true,)"
                R"("selectionRange":{"length":0,"location":6},"stableDirectTextTarget":false,"subrole":"AXSecureTextField",)"
                R"("supportsAttributedStringForRange":true,"supportsSelectedTextSet":true,"supportsSelectionSet":true,)"
                R"("supportsValueSet":true,"title":"","valueLength":6,"webArea":false,"windowId":77,)"
                R"("windowTitle":"Untitled"},"usedMethod":"ax-value-selection"})"
                "\n");
  const json after = json::parse(r.sceneAfter);
  EXPECT_EQ(after["elements"]["field"]["text"]["value"], "secret");
  EXPECT_FALSE(after["log"].contains("writes"));
}

TEST(MutationCli, MultiLineFieldIsRefusedWithTheSpacingItWouldHaveUsed) {
  const ProcessResult r = runSim(multiLineField("Hi", json::array({2, 0})).dump(), {"insert-text", R"({"text":"hello"})"});
  EXPECT_EQ(r.out,
            kHeader +
                R"("details":{"caretVerified":false,"chosenStrategy":"rejected-multiline-paste-first",)"
                R"("postSelectionRange":{"length":0,"location":2},"requestedRange":{"length":0,"location":2},)"
                R"("resolutionDiagnostics":{"chosenDepth":0,"descendantCandidatesConsidered":0,"focusedEditable":true,)"
                R"("focusedIdentifier":"","focusedRole":"AXTextArea","focusedStableDirectTextTarget":true,)"
                R"("focusedTitle":"","strategy":"focused-element"},)"
                R"("spacingPolicyApplied":{"finalTextLength":7,"leadingSpace":true,"mode":"single_space_boundaries",)"
                R"("originalTextLength":5,"trailingSpace":true},)" +
                kPlainNativeCapabilities + "}," + kIdentity +
                R"("message":"Multi-line field: no direct AX write (formatting would be lost); paste instead.",)"
                R"("reason":"multiline_paste_first","selectionRange":{"length":0,"location":2},"success":false,)"
                R"("targetInfo":{"ancestorRoles":["AXWindow","AXApplication"],"appName":"TextEdit","browserApp":false,)"
                R"("bundleIdentifier":"com.apple.TextEdit","deliveryBucket":"plain_native","editable":true,)"
                R"("elementDescription":"","fingerprint":"501|com.apple.TextEdit|AXTextArea||||Untitled","help":"",)"
                R"("identifier":"","pid":501,"role":"AXTextArea","roleDescription":"text field","secure":false,)"
                R"("selectionRange":{"length":0,"location":2},"stableDirectTextTarget":true,"subrole":"",)"
                R"("supportsAttributedStringForRange":true,"supportsSelectedTextSet":true,"supportsSelectionSet":true,)"
                R"("supportsValueSet":true,"title":"","valueLength":2,"webArea":false,"windowId":77,)"
                R"("windowTitle":"Untitled"},"usedMethod":"ax-value-selection"})"
                "\n");
  const json after = json::parse(r.sceneAfter);
  EXPECT_EQ(after["elements"]["field"]["text"]["value"], "Hi");
  EXPECT_FALSE(after["log"].contains("writes"));
}

TEST(MutationCli, GetFocusedElementReadsBackAnInsert) {
  const ProcessResult inserted =
      runSim(singleLineField("Hi", json::array({2, 0})).dump(), {"insert-text", R"({"text":"hello"})"});
  ASSERT_FALSE(inserted.sceneAfter.empty());

  const ProcessResult r = runSim(inserted.sceneAfter, {"get-focused-element"});
  EXPECT_EQ(r.out, kHeader +
                       R"("details":{"caretVerified":false,"chosenStrategy":"focused-element",)"
                       R"("postSelectionRange":{"length":0,"location":9},)" +
                       kFocusedElementResolution + kPlainNativeCapabilities + "}," + kIdentity +
                       R"("selectionRange":{"length":0,"location":9},"success":true,)" + kFieldAfterInsert +
                       R"("usedMethod":"ax-inspect"})" + "\n");
  EXPECT_EQ(r.exitStatus, 0);
}

// An application that stops answering mid-run (error -25204) leaves blanks in
// what the helper reads. Those blanks must not be taken for a changed, a
// non-editable or an empty target: the run answers that it could not find
// out what has the focus, and writes nothing. An application that answers
// "no value" (-25212) is still believed.
TEST(MutationCli, AnApplicationThatStopsAnsweringIsNotJudgedByItsBlanks) {
  const std::string expected =
      R"({"expectedTarget":{"fingerprint":"501|com.apple.TextEdit|AXTextField||||Untitled","pid":501,)"
      R"("bundleIdentifier":"com.apple.TextEdit","windowId":77}})";
  const auto settableError = [](const std::string& attribute, int code) {
    return [attribute, code](json& s) { fieldOf(s)["settableErrors"][attribute] = code; };
  };
  const auto fieldError = [](const std::string& attribute, int code) {
    return [attribute, code](json& s) { fieldOf(s)["errors"][attribute] = code; };
  };
  struct Case {
    const char* name;
    SceneTweak tweak;
    std::string command;
    std::string payload;
    std::string reason;  // empty: success
  };
  const std::string withExpectedTarget = R"({"text":"x",)" + expected.substr(1);
  const std::vector<Case> cases = {
      {"role unanswered, expected target given", fieldError("AXRole", -25204), "insert-text", withExpectedTarget,
       "invalid_arguments"},
      {"role really missing: a changed target", fieldError("AXRole", -25212), "insert-text", withExpectedTarget,
       "target_changed"},
      {"value settability unanswered", settableError("AXValue", -25204), "insert-text", R"({"text":"x"})",
       "invalid_arguments"},
      {"value settability refused: not settable", settableError("AXValue", -25205), "insert-text",
       R"({"text":"x"})", "value_not_settable"},
      {"window unanswered while describing", fieldError("AXWindow", -25204), "describe-focused-element", "",
       "invalid_arguments"},
      {"window really missing while describing", fieldError("AXWindow", -25212), "describe-focused-element", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{c.command};
    if (!c.payload.empty()) arguments.push_back(c.payload);
    const ProcessResult r = runSim(singleLineField("Hi", json::array({2, 0}), {c.tweak}).dump(), arguments);
    const json answer = json::parse(r.out);
    EXPECT_EQ(answer["success"], c.reason.empty());
    if (c.reason.empty()) continue;
    EXPECT_EQ(answer["reason"], c.reason);
    if (c.reason == "invalid_arguments") {
      EXPECT_EQ(answer["message"], "No focused UI element.");
      EXPECT_EQ(answer["focusDiscovery"], "ax_focus");
    }
    EXPECT_EQ(json::parse(r.sceneAfter)["elements"]["field"]["text"]["value"], "Hi");
  }
}

// A scene folder whose field keeps its value in a file of its own.
class ValueFileScene : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/caretaker-value-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    json scene = singleLineField("", json::array({5, 0}));
    textModelOf(scene).erase("value");
    textModelOf(scene)["valueFile"] = "field.txt";
    write("scene.json", scene.dump());
    write("field.txt", "Grüße");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write(const std::string& name, const std::string& bytes) { std::ofstream(folder_ + "/" + name) << bytes; }
  std::string read(const std::string& name) {
    std::stringstream s;
    s << std::ifstream(folder_ + "/" + name).rdbuf();
    return s.str();
  }
  ProcessResult run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{CARETAKER_SIM_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, "", {"CARETAKER_SCENE=" + folder_ + "/scene.json"});
  }

  std::string folder_;
};

TEST_F(ValueFileScene, AnInsertIsWrittenBackToTheValueFile) {
  const ProcessResult r = run({"insert-text", R"({"text":"hello"})"});
  EXPECT_NE(r.out.find(R"("insertedRange":{"length":7,"location":5},)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("success":true)"), std::string::npos) << r.out;
  EXPECT_EQ(read("field.txt"), "Grüße hello ");
  const json after = json::parse(read("scene.json"));
  EXPECT_EQ(after["elements"]["field"]["text"]["valueFile"], "field.txt");
  EXPECT_FALSE(after["elements"]["field"]["text"].contains("value"));
  EXPECT_EQ(after["elements"]["field"]["text"]["selection"], json::array({12, 0}));

  const ProcessResult readBack = run({"get-focused-element"});
  EXPECT_NE(readBack.out.find(R"("valueLength":12,)"), std::string::npos) << readBack.out;
  EXPECT_EQ(read("field.txt"), "Grüße hello ");
}

TEST_F(ValueFileScene, AMissingValueFileFailsTheRunWithoutTouchingTheScene) {
  std::filesystem::remove(folder_ + "/field.txt");
  const std::string before = read("scene.json");
  const ProcessResult r = run({"insert-text", R"({"text":"hello"})"});
  EXPECT_NE(r.out.find(R"("reason":"unexpected_error")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("field.txt: cannot be read"), std::string::npos) << r.out;
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(read("scene.json"), before);
}

}  // namespace
}  // namespace caretaker::testing
