#include "platform/linux/desktop_platform.h"

#include <functional>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_focus_role.h"
#include "platform/linux/moment_clock.h"
#include "platform/linux/run_deadline.h"
#include "platform/linux/terminal_windows.h"
#include "platform/linux/wayland_platform.h"
#include "platform/linux/wayland_session_kind.h"
#include "platform/linux/x11_caps_lock.h"
#include "platform/linux/x11_client_sync.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_input_watch.h"
#include "platform/linux/x11_keyboard.h"
#include "platform/linux/x11_properties.h"
#include "platform/linux/x11_secure_input.h"
#include "platform/linux/x11_window_lookup.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux_process_info.h"
#include "platform/none/none_platform.h"
#include "platform/system_clock.h"

namespace caretaker::platform::linux_desktop {
namespace {

// How often secure input is asked again while presses keep coming between
// its answer and the key.
constexpr int kKeyGateAttempts = 3;

class DesktopPlatform : public Platform {
 public:
  DesktopPlatform(const std::string& argument0, std::unique_ptr<X11Display> display,
                  std::unique_ptr<X11WindowLookup> windows, std::unique_ptr<AtspiAccessibility> accessibility)
      : display_(std::move(display)),
        windows_(std::move(windows)),
        accessibility_(std::move(accessibility)),
        focusRole_(*accessibility_, accessibility_->bus()),
        workspace_(*display_, [this](std::int32_t pid) { return accessibility_->applicationName(pid); }, windows_.get()),
        process_(argument0),
        frontSync_(*display_),
        presses_(*display_),
        secureInput_(*display_, [this] { return focusRole_.readFocus(); }, &frontSync_, &presses_),
        clipboard_(*display_),
        keyboard_(*display_, X11Keyboard::Hooks{[this] { return frontIsTerminal(); }, [this] { return keysMayGo(); },
                                                 [this] { return frontSync_.syncFrontClient() == ClientSync::confirmed; }}),
        capsLock_(*display_),
        clock_(*accessibility_, runDeadline()) {}

  AccessibilityApi& accessibility() override { return *accessibility_; }
  Workspace& workspace() override { return workspace_; }
  ProcessInfo& process() override { return process_; }
  SecureInput& secureInput() override { return secureInput_; }
  Pasteboard& pasteboard() override { return clipboard_; }
  KeyboardEvents& keyboard() override { return keyboard_; }
  HidSystem& hid() override { return capsLock_; }
  Clock& clock() override { return clock_; }
  // What this run put on the clipboard outlives the process.
  void runFinished() override { clipboard_.handOver(); }

 private:
  // Secure input was found off a moment ago; a key or button pressed since
  // may have moved the focus (a Tab into a password field), so it is asked
  // again before the key goes down.
  bool keysMayGo() {
    for (int attempt = 0; attempt < kKeyGateAttempts; ++attempt) {
      if (presses_.stillQuiet()) return true;
      if (secureInput_.isSecureEventInputEnabled()) return false;
    }
    return false;
  }

  // A terminal by its window class (most terminals are not on the
  // accessibility bus), else by the focused element's role.
  bool frontIsTerminal() {
    if (const auto window = x11::activeClientWindow(*display_)) {
      if (const auto names = x11::windowClass(*display_, *window);
          names && isTerminalWindowClass(names->instance, names->className)) {
        return true;
      }
    }
    return focusRole_.focusIsTerminal();
  }

  std::unique_ptr<X11Display> display_;
  std::unique_ptr<X11WindowLookup> windows_;
  std::unique_ptr<AtspiAccessibility> accessibility_;
  FocusedRoleProbe focusRole_;
  X11Workspace workspace_;
  LinuxProcessInfo process_;
  X11ClientSync frontSync_;
  X11InputWatch presses_;
  X11SecureInput secureInput_;
  X11Clipboard clipboard_;
  X11Keyboard keyboard_;
  X11CapsLock capsLock_;
  MomentClock clock_;
};

}  // namespace

std::unique_ptr<Platform> makeDesktopPlatform(const std::string& argument0, PlatformUse use) {
  // The run's time starts here, before the first connection.
  RunDeadline& deadline = runDeadline();
  deadline.start();
  if (sessionKindOf(currentSessionEnvironment()) == SessionKind::wayland) return makeWaylandPlatform(argument0);
  // The X connection is made while the accessibility bus is connected: each
  // waits for its server, and neither needs the other. A command about the
  // focused element starts with the window in front: read on the
  // connection's thread as soon as it is made, it is ready when the bus is.
  // (It is the run's first lookup; a later attempt reads afresh.)
  auto readAhead = std::make_shared<std::unique_ptr<X11WindowLookup>>();
  std::function<void(X11Display&)> onceOpen;
  if (use.focusedElement) {
    onceOpen = [readAhead](X11Display& display) {
      auto lookup = std::make_unique<X11WindowLookup>(display);
      lookup->frontWindow();
      *readAhead = std::move(lookup);
    };
  }
  auto pendingDisplay = startOpeningX11Display(
      deadline, use.keys ? X11KeyboardExtension::wanted : X11KeyboardExtension::notWanted, std::move(onceOpen));
  if (!pendingDisplay) return none::makeNonePlatform(argument0);
  auto accessibility = AtspiAccessibility::connect({}, use.focusedElement);
  auto display = pendingDisplay->wait();
  if (!display || !accessibility) return none::makeNonePlatform(argument0);
  display->shutDownAt(deadline);
  auto windows = *readAhead ? std::move(*readAhead) : std::make_unique<X11WindowLookup>(*display);
  X11WindowLookup* lookup = windows.get();
  WindowSystemHooks hooks;
  hooks.frontWindow = [lookup] { return lookup->frontWindow(); };
  hooks.windowOfProcess = [lookup](std::int32_t pid) { return lookup->windowOfProcess(pid); };
  hooks.windowIdFor = [lookup](const WindowHint& hint) { return lookup->windowIdFor(hint); };
  hooks.forgetMoment = [lookup] { lookup->forget(); };
  accessibility->useWindowSystem(std::move(hooks));
  return std::make_unique<DesktopPlatform>(argument0, std::move(display), std::move(windows), std::move(accessibility));
}

}  // namespace caretaker::platform::linux_desktop
