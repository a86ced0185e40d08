#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace caretaker::platform::linux_desktop {

// On-screen rectangle of a window, in root-window pixels.
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// What the accessibility tree knows of a top-level window, for finding the
// X11 window behind it: the owning process, the title, and where it is.
struct WindowHint {
  std::int32_t pid = 0;
  std::string title;                  // UTF-8, as the accessible's name
  std::optional<ScreenRect> extents;  // screen coordinates, when known
};

// A top-level client window as the window system knows it.
struct SystemWindow {
  std::uint32_t id = 0;
  std::optional<std::int32_t> pid;  // nothing when no process can be named
  std::string title;                // UTF-8; empty when it has none
};

// What the accessibility side asks of the window system. Any hook may be
// empty (no X display): the accessibility side then does without.
struct WindowSystemHooks {
  // The top-level window that has the keyboard focus; nothing when no
  // client window has it.
  std::function<std::optional<SystemWindow>()> frontWindow;
  // The window of a process that has the focus, else its first window.
  std::function<std::optional<SystemWindow>(std::int32_t pid)> windowOfProcess;
  // The X11 window id of a top-level window described by a hint.
  std::function<std::optional<std::uint32_t>(const WindowHint&)> windowIdFor;
  // Whether frontWindow sees every window. Xwayland sees X clients only: with
  // a Wayland client in front it names none, and the accessibility bus's
  // active window decides then.
  bool seesEveryWindow = true;
  // Forgets the window system's answers kept for the moment (see
  // AtspiAccessibility::forgetMomentReads); may be empty.
  std::function<void()> forgetMoment;
};

}  // namespace caretaker::platform::linux_desktop
