#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/x11_application_identity.h"
#include "platform/linux/x11_window_lookup.h"

namespace caretaker::platform::linux_desktop {
namespace {

TEST(X11WindowChoice, PicksAmongTheWindowsOfOneProcess) {
  const ScreenRect editorRect{100, 100, 800, 600};
  const ScreenRect dialogRect{300, 250, 400, 200};
  struct Case {
    const char* name;
    std::vector<WindowCandidate> candidates;
    WindowHint hint;
    std::optional<std::uint32_t> expected;
  };
  const std::vector<Case> cases{
      {"none", {}, {42, "Notes", editorRect}, std::nullopt},
      {"single candidate whatever its title", {{7, "Other", dialogRect, true}}, {42, "Notes", editorRect}, 7},
      {"title decides", {{7, "Open File", dialogRect, true}, {8, "Notes", editorRect, true}}, {42, "Notes", {}}, 8},
      {"same titles: nearest geometry",
       {{7, "Notes", editorRect, true}, {8, "Notes", dialogRect, true}},
       {42, "Notes", ScreenRect{305, 248, 400, 200}},
       8},
      {"no title match: nearest geometry among all",
       {{7, "A", editorRect, true}, {8, "B", dialogRect, true}},
       {42, "C", ScreenRect{90, 95, 800, 610}},
       7},
      {"hidden windows (client leaders) give way to viewable ones",
       {{5, "Notes", ScreenRect{0, 0, 1, 1}, false}, {8, "Notes", editorRect, true}},
       {42, "Notes", {}},
       8},
      {"only hidden windows: still one of them", {{5, "", {}, false}}, {42, "Notes", {}}, 5},
      {"nothing distinguishes: the first",
       {{7, "X", {}, true}, {8, "X", {}, true}},
       {42, "X", editorRect},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseWindow(c.candidates, c.hint), c.expected);
  }
}

TEST(X11ApplicationIdentity, FlatpakInfoApplicationName) {
  struct Case {
    const char* name;
    const char* info;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases{
      {"usual file", "[Application]\nname=org.gnome.TextEditor\nruntime=runtime/org.gnome.Platform\n\n[Instance]\n",
       "org.gnome.TextEditor"},
      {"name in another group is not the app", "[Runtime]\nname=org.gnome.Platform\n[Application]\nruntime=x\n",
       std::nullopt},
      {"spaces and CRLF", "[Application]\r\n  name = org.example.App \r\n", "org.example.App"},
      {"comment skipped", "[Application]\n# name=wrong\nname=right\n", "right"},
      {"empty value", "[Application]\nname=\n", std::nullopt},
      {"no application group", "[Instance]\ninstance-id=1\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flatpakApplicationId(c.info), c.id);
  }
}

TEST(X11ApplicationIdentity, ProcessLookups) {
  const auto self = static_cast<std::int32_t>(getpid());
  EXPECT_TRUE(processIsAlive(self));
  EXPECT_EQ(executableName(self), "linux_tests");
  EXPECT_FALSE(processIsAlive(0));
  EXPECT_FALSE(processIsAlive(-5));
  EXPECT_FALSE(executableName(0));
  EXPECT_FALSE(sandboxApplicationId(self));
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
