/*
 * Describes a running application by its pid, either by passing the pid to the X11 workspace or by
 * looking at the process itself. frontmostApplication only obtains a pid and then goes through
 * runningApplication, so both describe a process the same way.
 */
#include "platform/linux/wayland_workspace.h"

#include "platform/linux/x11_application_identity.h"
#include "text/utf.h"

namespace caretaker::platform::linux_desktop {
namespace {

// Makes an empty string nothing, because the fallbacks below test only for presence and would
// otherwise keep an empty name.
std::optional<std::u16string> wide(const std::optional<std::string>& utf8) {
  if (!utf8 || utf8->empty()) return std::nullopt;
  return text::utf8ToUtf16Lossy(*utf8);
}

}  // namespace

WaylandWorkspace::WaylandWorkspace(FocusedPid focusedPid, Workspace* x11, ApplicationName applicationName)
    : focusedPid_(std::move(focusedPid)), x11_(x11), applicationName_(std::move(applicationName)) {}

std::optional<RunningApplication> WaylandWorkspace::frontmostApplication() {
  // Calling an empty std::function throws, so a missing hook is treated as no focused application.
  const std::optional<std::int32_t> pid = focusedPid_ ? focusedPid_() : std::nullopt;
  if (!pid || *pid <= 0) return std::nullopt;
  return runningApplication(*pid);
}

std::optional<RunningApplication> WaylandWorkspace::runningApplication(std::int32_t pid) {
  // Xwayland's workspace finds the pid's X window when it has one and
  // describes a process without one the same way as below.
  if (x11_) return x11_->runningApplication(pid);
  if (!processIsAlive(pid)) return std::nullopt;
  RunningApplication app;
  app.pid = pid;
  const std::optional<std::string> executable = executableName(pid);
  app.bundleIdentifier = wide(sandboxApplicationId(pid));
  if (!app.bundleIdentifier) app.bundleIdentifier = wide(executable);
  if (applicationName_) {
    if (std::optional<std::u16string> name = applicationName_(pid); name && !name->empty()) app.localizedName = name;
  }
  if (!app.localizedName) app.localizedName = wide(executable);
  return app;
}

}  // namespace caretaker::platform::linux_desktop
