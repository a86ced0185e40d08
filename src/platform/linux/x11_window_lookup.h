#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/window_hint.h"
#include "platform/linux/x11_display.h"

namespace caretaker::platform::linux_desktop {

// The client window with the keyboard focus (the input focus walked up to
// its client window, else _NET_ACTIVE_WINDOW) with its process and title.
// Nothing when no client window has the focus; a window whose process
// cannot be named comes without a pid.
std::optional<SystemWindow> frontWindow(X11Display& display);

// The window of a process: the front window when it is that process's,
// else the one findWindowId picks among its windows.
std::optional<SystemWindow> windowOfProcess(X11Display& display, std::int32_t pid);

// The X11 window id of the top-level client window a hint describes: among
// the client windows of hint.pid, the one titled hint.title, then the one
// nearest hint.extents; a single candidate is taken as it is.
std::optional<std::uint32_t> findWindowId(X11Display& display, const WindowHint& hint);

// The lookups above for one run, asking the window system once per moment:
// the front window is read from the input focus (a few requests, however
// many windows are open) and kept until forget(); a process's window and a
// hint's window id are answered from it when it is that process's window,
// and only otherwise by going through every client window.
class X11WindowLookup {
 public:
  // The display outlives this object.
  explicit X11WindowLookup(X11Display& display) : display_(display) {}
  std::optional<SystemWindow> frontWindow();
  std::optional<SystemWindow> windowOfProcess(std::int32_t pid);
  // The front window when it is hint.pid's and carries hint.title (or the
  // hint names none), else findWindowId.
  std::optional<std::uint32_t> windowIdFor(const WindowHint& hint);
  // The next lookup reads the window system afresh (after a pause, a write,
  // or when a focus lookup starts an attempt).
  void forget() { front_.reset(); }

 private:
  X11Display& display_;
  std::optional<std::optional<SystemWindow>> front_;
  bool atomsAsked_ = false;
};

// A client window as the choice among several sees it.
struct WindowCandidate {
  std::uint32_t id = 0;
  std::string title;
  std::optional<ScreenRect> geometry;
  bool viewable = true;
};

// The choice of findWindowId among the windows of one process: viewable
// ones before hidden ones, then an exact title, then the nearest geometry
// (sum of the differences of position and size), then the first.
std::optional<std::uint32_t> chooseWindow(const std::vector<WindowCandidate>& candidates, const WindowHint& hint);

}  // namespace caretaker::platform::linux_desktop
