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

// What the accessibility side asks of the window system. Either hook may be
// empty (no X display): the accessibility side then does without.
struct WindowSystemHooks {
  // The process that owns the active (keyboard-focused) top-level window.
  std::function<std::optional<std::int32_t>()> activeWindowPid;
  // The X11 window id of a top-level window described by a hint.
  std::function<std::optional<std::uint32_t>(const WindowHint&)> windowIdFor;
};

}  // namespace caretaker::platform::linux_desktop
