#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_window_lookup.h"
#include "platform/workspace.h"

namespace caretaker::platform::linux_desktop {

// Running applications as an X11 desktop shows them. There are no bundles:
// the bundle identifier is the id the application declares for itself
// (_GTK_APPLICATION_ID on its window), else its Flatpak id, else its
// executable's name; the name is the accessibility tree's application name,
// else WM_CLASS's class, else the executable's name.
class X11Workspace : public Workspace {
 public:
  using ApplicationName = std::function<std::optional<std::u16string>(std::int32_t pid)>;

  // `applicationName` may be empty; the display (and `windows`, which may
  // be null: then every question reads the window system) outlive this.
  X11Workspace(X11Display& display, ApplicationName applicationName, X11WindowLookup* windows = nullptr);

  // The owner of the active window; nothing when none is active.
  std::optional<RunningApplication> frontmostApplication() override;
  // Any live process; nothing when /proc/<pid> is gone.
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override;

 private:
  RunningApplication describe(std::int32_t pid, std::optional<unsigned long> window);

  X11Display& display_;
  ApplicationName applicationName_;
  X11WindowLookup* windows_;
  // What a process is called stays the same while it runs: each is
  // described once per run (which one is in front is asked every time).
  std::map<std::int32_t, RunningApplication> described_;
};

}  // namespace caretaker::platform::linux_desktop
