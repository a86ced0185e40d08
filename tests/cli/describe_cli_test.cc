#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/process_runner.h"

namespace caretaker::testing {
namespace {

using nlohmann::json;

constexpr const char* kIdentity =
    R"("helperIdentity":{"bundleIdentifier":"","bundlePath":"\/opt\/caretaker\/bin","executablePath":"\/opt\/caretaker\/bin\/caretaker-sim","processIdentifier":4000})";

// The example desktop: TextEdit (pid 501) frontmost, its window 12 "Untitled"
// holding a text field, and Finder (pid 502) in the background.
json TextEditScene() {
  std::ifstream in(std::string(CARETAKER_SOURCE_DIR) + "/examples/textedit.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

TEST(ExampleScenes, TextEditLoadsInTheSim) {
  const ProcessResult r = runSim(TextEditScene().dump(), {"permission-status"});
  EXPECT_EQ(r.out, std::string(R"({"accessibilityPermission":"granted",)") + kIdentity +
                       R"(,"success":true,"usedMethod":"permission-status"})" + "\n");
  EXPECT_EQ(r.exitStatus, 0);
}

TEST(DescribeFrontmostApplicationCli, DescribesTheApplicationAndItsFocusedWindow) {
  const ProcessResult r = runSim(TextEditScene().dump(), {"describe-frontmost-application"});
  EXPECT_EQ(r.out,
            std::string(R"({"accessibilityPermission":"granted",)") + kIdentity +
                R"(,"success":true,"targetInfo":{"ancestorRoles":[],"appName":"TextEdit","browserApp":false,)"
                R"("bundleIdentifier":"com.apple.TextEdit","deliveryBucket":"no_target","editable":false,)"
                R"("elementDescription":"","fingerprint":"501|com.apple.TextEdit|AXApplication|||TextEdit|Untitled",)"
                R"("help":"","identifier":"","pid":501,"role":"AXApplication","roleDescription":"Application",)"
                R"("secure":false,"stableDirectTextTarget":false,"subrole":"","supportsAttributedStringForRange":false,)"
                R"("supportsSelectedTextSet":false,"supportsSelectionSet":false,"supportsValueSet":false,)"
                R"("title":"TextEdit","webArea":false,"windowId":12,"windowTitle":"Untitled"},)"
                R"("usedMethod":"frontmost-application"})" "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
}

TEST(DescribeFrontmostApplicationCli, BackgroundApplicationBroughtToFront) {
  json scene = TextEditScene();
  scene["frontmost"] = 502;
  scene["windowNumberAccessor"] = false;
  const ProcessResult r = runSim(scene.dump(), {"describe-frontmost-application"});
  EXPECT_EQ(r.out,
            std::string(R"({"accessibilityPermission":"granted",)") + kIdentity +
                R"(,"success":true,"targetInfo":{"ancestorRoles":[],"appName":"Finder","browserApp":false,)"
                R"("bundleIdentifier":"com.apple.finder","deliveryBucket":"no_target","editable":false,)"
                R"("elementDescription":"","fingerprint":"502|com.apple.finder|AXApplication|||Finder|Downloads",)"
                R"("help":"","identifier":"","pid":502,"role":"AXApplication","roleDescription":"Application",)"
                R"("secure":false,"stableDirectTextTarget":false,"subrole":"","supportsAttributedStringForRange":false,)"
                R"("supportsSelectedTextSet":false,"supportsSelectionSet":false,"supportsValueSet":false,)"
                R"("title":"Finder","webArea":false,"windowTitle":"Downloads"},)"
                R"("usedMethod":"frontmost-application"})" "\n");
}

TEST(DescribeFrontmostApplicationCli, NoFrontmostApplication) {
  json scene = TextEditScene();
  scene["frontmost"] = nullptr;
  const ProcessResult r = runSim(scene.dump(), {"describe-frontmost-application"});
  EXPECT_EQ(r.out, std::string(R"({"accessibilityPermission":"granted",)") + kIdentity +
                       R"(,"message":"No frontmost application.","reason":"no_frontmost_application",)"
                       R"("success":false,"usedMethod":"frontmost-application"})" "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
}

TEST(DescribeFrontmostApplicationCli, NeedsPermission) {
  json scene = TextEditScene();
  scene["trusted"] = false;
  const ProcessResult r = runSim(scene.dump(), {"describe-frontmost-application"});
  EXPECT_EQ(r.out, std::string(R"({"accessibilityPermission":"denied",)") + kIdentity +
                       R"(,"message":"Accessibility permission is required.","reason":"accessibility_denied",)"
                       R"("success":false})" "\n");
}

}  // namespace
}  // namespace caretaker::testing
