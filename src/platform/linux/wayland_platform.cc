/*
 * Puts a Wayland session's services together from the compositor connection, the accessibility bus
 * and, when a display opens, Xwayland. makeWaylandPlatform builds the parts, and WaylandPlatform
 * then owns them and lends them to its member services as pointers, references and lambdas. The
 * connection and Xwayland may each be null here; without the accessibility bus another platform is
 * returned. Which application and element have the focus is asked of the bus, while the clipboard
 * is chosen anew on each call.
 */
#include "platform/linux/wayland_platform.h"

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/moment_clock.h"
#include "platform/linux/run_deadline.h"
#include "platform/linux/wayland_caps_lock.h"
#include "platform/linux/wayland_clipboard.h"
#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_keyboard.h"
#include "platform/linux/wayland_secure_input.h"
#include "platform/linux/wayland_workspace.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_keyboard.h"
#include "platform/linux/x11_secure_input.h"
#include "platform/linux/x11_window_lookup.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux_process_info.h"
#include "platform/none/none_platform.h"

namespace caretaker::platform::linux_desktop {
namespace {

// Reads an attribute that should hold another element. A failed call, a missing value and a value
// of another kind all give nullopt, so callers need only one test.
std::optional<ax::Element> elementAttribute(AccessibilityApi& api, const ax::Element& element, const char* name) {
  std::optional<ax::Value> value;
  if (api.copyAttributeValue(element, name, value) != ax::kAXErrorSuccess || !value ||
      value->kind != ax::Value::Kind::element || !value->element) {
    return std::nullopt;
  }
  return value->element;
}

// Goes from the system-wide element to the focused application to its process id. Ids of zero or
// less count as no answer, so a returned id is positive.
std::optional<std::int32_t> focusedApplicationPid(AccessibilityApi& api) {
  const auto app = elementAttribute(api, api.systemWideElement(), "AXFocusedApplication");
  if (!app) return std::nullopt;
  std::int32_t pid = 0;
  if (api.getPid(*app, pid) != ax::kAXErrorSuccess || pid <= 0) return std::nullopt;
  return pid;
}

// A failure on the way answers false: without a focused element, or with a subrole that is missing
// or not a string, the focus does not count as a password field.
bool focusedElementIsPasswordField(AccessibilityApi& api) {
  const auto focused = elementAttribute(api, api.systemWideElement(), "AXFocusedUIElement");
  if (!focused) return false;
  std::optional<ax::Value> subrole;
  if (api.copyAttributeValue(*focused, "AXSubrole", subrole) != ax::kAXErrorSuccess || !subrole ||
      subrole->kind != ax::Value::Kind::string) {
    return false;
  }
  return subrole->text() == u"AXSecureTextField";
}

// The pieces that exist only with Xwayland.
struct Xwayland {
  explicit Xwayland(std::unique_ptr<X11Display> d)
      : display(std::move(d)), secureInput(*display), clipboard(*display), keyboard(*display) {}
  // Declared first because members are built in declaration order and the three services below
  // bind to *display; it is also destroyed last.
  std::unique_ptr<X11Display> display;
  // Null until makeWaylandPlatform fills it in, since its name lookup needs the accessibility
  // object, which is made after this struct.
  std::unique_ptr<X11Workspace> workspace;
  X11SecureInput secureInput;
  X11Clipboard clipboard;
  X11Keyboard keyboard;
};

class WaylandPlatform : public Platform {
 public:
  // The initializers read connection_ and x_, not the parameters, which are moved from by then.
  // The lambdas capture this, so the object must keep its address while they can be called.
  // Without Xwayland the services get null in place of its parts.
  WaylandPlatform(const std::string& argument0, std::unique_ptr<WaylandConnection> connection,
                  std::unique_ptr<Xwayland> x, std::unique_ptr<AtspiAccessibility> accessibility)
      : connection_(std::move(connection)),
        x_(std::move(x)),
        accessibility_(std::move(accessibility)),
        workspace_([this] { return focusedApplicationPid(*accessibility_); },
                   x_ ? x_->workspace.get() : nullptr,
                   [this](std::int32_t pid) { return accessibility_->applicationName(pid); }),
        process_(argument0),
        secureInput_([this] { return focusedElementIsPasswordField(*accessibility_); },
                     x_ ? &x_->secureInput : nullptr),
        clipboard_(connection_.get()),
        keyboard_(connection_.get(), WaylandKeyboard::XFallback{x_ ? &x_->keyboard : nullptr,
                                                                [this] { return focusedIsXClient(); }}),
        clock_(*accessibility_, runDeadline()) {}

  AccessibilityApi& accessibility() override { return *accessibility_; }
  Workspace& workspace() override { return workspace_; }
  ProcessInfo& process() override { return process_; }
  SecureInput& secureInput() override { return secureInput_; }
  Pasteboard& pasteboard() override {
    // Without data control, Xwayland's clipboard, which the compositor
    // hands to Wayland clients.
    if (!hasDataControl() && x_) return x_->clipboard;
    return clipboard_;
  }
  KeyboardEvents& keyboard() override { return keyboard_; }
  HidSystem& hid() override { return capsLock_; }
  Clock& clock() override { return clock_; }
  // Repeats the test of pasteboard(), so that the clipboard given out is the one handed over;
  // change both together.
  void runFinished() override {
    if (!hasDataControl() && x_) {
      x_->clipboard.handOver();
    } else {
      clipboard_.handOver();
    }
  }

 private:
  bool hasDataControl() const { return connection_ && connection_->dataControlManager() && connection_->seat(); }
  // Compares the process of Xwayland's front window with the focused application's. With 4100 on
  // both sides an X client has the focus; with 4100 and 5200 it does not.
  bool focusedIsXClient() {
    if (!x_) return false;
    const std::optional<SystemWindow> front = frontWindow(*x_->display);
    const std::optional<std::int32_t> xPid = front ? front->pid : std::nullopt;
    // xPid is tested first because two empty optionals compare equal, which would turn two missing
    // answers into a match.
    return xPid && xPid == focusedApplicationPid(*accessibility_);
  }

  // The order matters: the services below use these three while being built, and members are
  // destroyed in reverse, so accessibility_, whose hooks hold the X11Display pointer, goes before
  // x_.
  std::unique_ptr<WaylandConnection> connection_;
  std::unique_ptr<Xwayland> x_;
  std::unique_ptr<AtspiAccessibility> accessibility_;
  WaylandWorkspace workspace_;
  LinuxProcessInfo process_;
  WaylandSecureInput secureInput_;
  WaylandClipboard clipboard_;
  WaylandKeyboard keyboard_;
  WaylandCapsLock capsLock_;
  MomentClock clock_;
};

}  // namespace

std::unique_ptr<Platform> makeWaylandPlatform(const std::string& argument0) {
  std::unique_ptr<WaylandConnection> connection = WaylandConnection::connect();
  std::unique_ptr<Xwayland> x;
  if (auto display = openX11Display(runDeadline())) {
    display->shutDownAt(runDeadline());
    x = std::make_unique<Xwayland>(std::move(display));
  }

  WindowSystemHooks hooks;
  if (x) {
    // Xwayland answers for X clients only: its active window is the X
    // client the compositor focused, none while a Wayland client has the
    // focus; then the accessibility bus's active window decides.
    X11Display* display = x->display.get();
    // The hooks capture the raw display pointer, not x: x is moved into the platform later, but
    // the X11Display stays where it is on the heap.
    hooks.frontWindow = [display] { return frontWindow(*display); };
    hooks.windowOfProcess = [display](std::int32_t pid) { return windowOfProcess(*display, pid); };
    hooks.seesEveryWindow = false;
    hooks.windowIdFor = [display](const WindowHint& hint) { return findWindowId(*display, hint); };
  }
  // The hooks are moved away here, so they must be complete by now.
  auto accessibility = AtspiAccessibility::connect(std::move(hooks));
  if (!accessibility) return none::makeNonePlatform(argument0);
  if (x) {
    AtspiAccessibility* atspi = accessibility.get();
    // Must happen before the platform is built, whose constructor takes the workspace pointer.
    // atspi stays valid when the unique_ptr is moved.
    x->workspace = std::make_unique<X11Workspace>(
        *x->display, [atspi](std::int32_t pid) { return atspi->applicationName(pid); });
  }
  return std::make_unique<WaylandPlatform>(argument0, std::move(connection), std::move(x), std::move(accessibility));
}

}  // namespace caretaker::platform::linux_desktop
