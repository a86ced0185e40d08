#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/workspace.h"

namespace caretaker::platform::linux_desktop {

// Running applications on a Wayland session. The compositor tells no client
// which window has the focus or who owns it, so the frontmost application
// is the accessibility bus's focused application (the one whose window the
// toolkit marks active, as the compositor activated it). An X client on
// Xwayland is described by the X11 workspace, which knows its window's
// properties; everything else by its process: the bundle identifier is its
// Flatpak id, else its executable's name; the name is the accessibility
// tree's application name, else the executable's name.
class WaylandWorkspace : public Workspace {
 public:
  using FocusedPid = std::function<std::optional<std::int32_t>()>;
  using ApplicationName = std::function<std::optional<std::u16string>(std::int32_t pid)>;

  // `x11` may be null (no Xwayland); `applicationName` may be empty.
  WaylandWorkspace(FocusedPid focusedPid, Workspace* x11, ApplicationName applicationName);

  // The accessibility bus's focused application; nothing when none is.
  std::optional<RunningApplication> frontmostApplication() override;
  // Any live process; nothing when /proc/<pid> is gone.
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override;

 private:
  FocusedPid focusedPid_;
  Workspace* x11_;
  ApplicationName applicationName_;
};

}  // namespace caretaker::platform::linux_desktop
