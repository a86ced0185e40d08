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

X11Workspace::X11Workspace(X11Display& display, ApplicationName applicationName)
    : display_(display), applicationName_(std::move(applicationName)) {}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
  const std::optional<x11::WindowId> window = x11::activeClientWindow(display_);
  if (!window) return std::nullopt;
  const std::optional<std::int32_t> pid = x11::windowProcess(display_, *window);
  if (!pid || !processIsAlive(*pid)) return std::nullopt;
  return describe(*pid, window);
}

std::optional<RunningApplication> X11Workspace::runningApplication(std::int32_t pid) {
  if (!processIsAlive(pid)) return std::nullopt;
  std::optional<unsigned long> window;
  if (const auto id = findWindowId(display_, WindowHint{pid, {}, std::nullopt})) window = *id;
  return describe(pid, window);
}

RunningApplication X11Workspace::describe(std::int32_t pid, std::optional<unsigned long> window) {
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
  return app;
}

}  // namespace caretaker::platform::linux_desktop
