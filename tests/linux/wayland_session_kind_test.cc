#include "platform/linux/wayland_session_kind.h"

#include <gtest/gtest.h>

namespace caretaker::platform::linux_desktop {
namespace {

struct Case {
  const char* name;
  SessionEnvironment environment;
  SessionKind kind;
};

TEST(SessionKind, FromTheSessionsVariables) {
  const Case cases[] = {
      {"Wayland socket named", {"wayland-0", std::nullopt, std::nullopt}, SessionKind::wayland},
      {"Wayland wins over Xwayland's DISPLAY", {"wayland-1", "wayland", ":0"}, SessionKind::wayland},
      {"session type alone: the default socket", {std::nullopt, "wayland", std::nullopt}, SessionKind::wayland},
      {"session type with DISPLAY", {std::nullopt, "wayland", ":1"}, SessionKind::wayland},
      {"X11 session", {std::nullopt, "x11", ":0"}, SessionKind::x11},
      {"DISPLAY alone", {std::nullopt, std::nullopt, ":0"}, SessionKind::x11},
      {"empty WAYLAND_DISPLAY counts as unset", {"", "x11", ":0"}, SessionKind::x11},
      {"session type of another spelling", {std::nullopt, "Wayland", ":0"}, SessionKind::x11},
      {"tty session", {std::nullopt, "tty", std::nullopt}, SessionKind::none},
      {"nothing", {std::nullopt, std::nullopt, std::nullopt}, SessionKind::none},
      {"empty DISPLAY", {std::nullopt, std::nullopt, ""}, SessionKind::none},
  };
  for (const Case& c : cases) EXPECT_EQ(sessionKindOf(c.environment), c.kind) << c.name;
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
