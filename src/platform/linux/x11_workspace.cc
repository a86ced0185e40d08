#include "platform/linux/x11_workspace.h"

#include "platform/linux/x11_application_identity.h"
#include "platform/linux/x11_properties.h"
#include "platform/linux/x11_window_lookup.h"
#include "text/utf.h"

namespace caretaker::platform::linux_desktop {
namespace {

std::optional<std::u16string> wide(const std::optional<std::string>& utf8) {
  if (!utf8 || utf8->empty()) return std::nullopt;
  return text::utf8ToUtf16Lossy(*utf8);
}

}  // namespace

X11Workspace::X11Workspace(X11Display& display, ApplicationName applicationName, X11WindowLookup* windows)
    : display_(display), applicationName_(std::move(applicationName)), windows_(windows) {}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
  if (windows_) {
    const std::optional<SystemWindow> front = windows_->frontWindow();
    if (!front || !front->pid || !processIsAlive(*front->pid)) return std::nullopt;
    return describe(*front->pid, front->id);
  }
  const std::optional<x11::WindowId> window = x11::activeClientWindow(display_);
  if (!window) return std::nullopt;
  const std::optional<std::int32_t> pid = x11::windowProcess(display_, *window);
  if (!pid || !processIsAlive(*pid)) return std::nullopt;
  return describe(*pid, window);
}

std::optional<RunningApplication> X11Workspace::runningApplication(std::int32_t pid) {
  if (!processIsAlive(pid)) return std::nullopt;
  if (const auto it = described_.find(pid); it != described_.end()) return it->second;
  std::optional<unsigned long> window;
  const WindowHint hint{pid, {}, std::nullopt};
  if (const auto id = windows_ ? windows_->windowIdFor(hint) : findWindowId(display_, hint)) window = *id;
  return describe(pid, window);
}

RunningApplication X11Workspace::describe(std::int32_t pid, std::optional<unsigned long> window) {
  if (const auto it = described_.find(pid); it != described_.end()) return it->second;
  RunningApplication app;
  app.pid = pid;
  const std::optional<std::string> executable = executableName(pid);

  std::optional<std::string> declaredId;
  if (window) declaredId = x11::byteProperty(display_, *window, "_GTK_APPLICATION_ID");
  if (!declaredId || declaredId->empty()) declaredId = sandboxApplicationId(pid);
  app.bundleIdentifier = wide(declaredId);
  if (!app.bundleIdentifier) app.bundleIdentifier = wide(executable);

  if (applicationName_) {
    if (std::optional<std::u16string> name = applicationName_(pid); name && !name->empty()) app.localizedName = name;
  }
  if (!app.localizedName && window) app.localizedName = wide(x11::windowClassName(display_, *window));
  if (!app.localizedName) app.localizedName = wide(executable);
  described_.emplace(pid, app);
  return app;
}

}  // namespace caretaker::platform::linux_desktop
