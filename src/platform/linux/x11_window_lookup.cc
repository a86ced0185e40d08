#include "platform/linux/x11_window_lookup.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <limits>

#include "platform/linux/x11_properties.h"

namespace caretaker::platform::linux_desktop {
namespace {

std::optional<ScreenRect> rootGeometry(X11Display& display, x11::WindowId window) {
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (!XGetGeometry(display.get(), window, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display.get(), window, root, 0, 0, &rootX, &rootY, &child)) return std::nullopt;
  return ScreenRect{rootX, rootY, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

std::int64_t distance(const ScreenRect& a, const ScreenRect& b) {
  auto gap = [](std::int32_t p, std::int32_t q) { return std::llabs(static_cast<long long>(p) - q); };
  return gap(a.x, b.x) + gap(a.y, b.y) + gap(a.width, b.width) + gap(a.height, b.height);
}

}  // namespace

namespace {

std::optional<SystemWindow> systemWindow(X11Display& display, x11::WindowId window,
                                         std::optional<std::int32_t> pid) {
  if (window == 0 || window > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  SystemWindow found;
  found.id = static_cast<std::uint32_t>(window);
  found.pid = pid;
  found.title = x11::windowTitle(display, window).value_or(std::string());
  return found;
}

}  // namespace

namespace {

// The input focus walked up to its client window, as activeClientWindow
// does, with the process read on the way: a client window is one with
// _NET_WM_PID (then that is its process) or WM_STATE.
std::optional<SystemWindow> focusedClientWindow(X11Display& display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display.get(), &focus, &revert);
  if (focus == None || focus == PointerRoot) return std::nullopt;
  const x11::WindowId root = x11::rootWindow(display);
  x11::WindowId window = focus;
  // A bounded walk: trees are shallow, and a vanished window ends it.
  for (int depth = 0; window != root && depth < 64; ++depth) {
    if (const std::optional<std::int32_t> pid = x11::windowPid(display, window)) {
      return systemWindow(display, window, pid);
    }
    if (x11::cardinalList(display, window, "WM_STATE")) {
      return systemWindow(display, window, x11::windowProcess(display, window));
    }
    const std::optional<x11::WindowId> parent = x11::parentOf(display, window);
    if (!parent) return std::nullopt;
    window = *parent;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SystemWindow> frontWindow(X11Display& display) {
  if (std::optional<SystemWindow> focused = focusedClientWindow(display)) return focused;
  // No client window has the input focus: the window manager's word, unless
  // it names a window that is no client window (a manager that died leaves
  // its last one behind).
  const auto active = x11::cardinalList(display, x11::rootWindow(display), "_NET_ACTIVE_WINDOW");
  if (!active || active->empty() || (*active)[0] == None) return std::nullopt;
  const x11::WindowId window = (*active)[0];
  if (const std::optional<std::int32_t> pid = x11::windowPid(display, window)) return systemWindow(display, window, pid);
  if (!x11::cardinalList(display, window, "WM_STATE")) return std::nullopt;
  return systemWindow(display, window, x11::windowProcess(display, window));
}

std::optional<SystemWindow> windowOfProcess(X11Display& display, std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  if (std::optional<SystemWindow> front = frontWindow(display); front && front->pid == pid) return front;
  const std::optional<std::uint32_t> id = findWindowId(display, WindowHint{pid, {}, std::nullopt});
  if (!id) return std::nullopt;
  return systemWindow(display, *id, pid);
}

std::optional<std::uint32_t> chooseWindow(const std::vector<WindowCandidate>& candidates, const WindowHint& hint) {
  if (candidates.empty()) return std::nullopt;
  std::vector<const WindowCandidate*> pool;
  for (const WindowCandidate& candidate : candidates) {
    if (candidate.viewable) pool.push_back(&candidate);
  }
  if (pool.empty()) {
    for (const WindowCandidate& candidate : candidates) pool.push_back(&candidate);
  }
  if (pool.size() > 1 && !hint.title.empty()) {
    std::vector<const WindowCandidate*> titled;
    for (const WindowCandidate* candidate : pool) {
      if (candidate->title == hint.title) titled.push_back(candidate);
    }
    if (!titled.empty()) pool = std::move(titled);
  }
  if (pool.size() > 1 && hint.extents) {
    const WindowCandidate* nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const WindowCandidate* candidate : pool) {
      if (!candidate->geometry) continue;
      const std::int64_t d = distance(*candidate->geometry, *hint.extents);
      if (d < best) {
        best = d;
        nearest = candidate;
      }
    }
    if (nearest) return nearest->id;
  }
  return pool.front()->id;
}

std::optional<std::uint32_t> findWindowId(X11Display& display, const WindowHint& hint) {
  if (hint.pid <= 0) return std::nullopt;
  std::vector<WindowCandidate> candidates;
  for (const x11::WindowId window : x11::clientWindows(display)) {
    if (window > std::numeric_limits<std::uint32_t>::max()) continue;
    if (x11::windowProcess(display, window) != hint.pid) continue;
    WindowCandidate candidate;
    candidate.id = static_cast<std::uint32_t>(window);
    candidate.title = x11::windowTitle(display, window).value_or(std::string());
    candidate.geometry = rootGeometry(display, window);
    candidate.viewable = x11::isViewable(display, window);
    candidates.push_back(std::move(candidate));
  }
  return chooseWindow(candidates, hint);
}

std::optional<SystemWindow> X11WindowLookup::frontWindow() {
  if (!atomsAsked_) {
    // The properties the lookup reads, their atoms asked together rather
    // than one round trip each.
    x11::internAtoms(display_, {"_NET_WM_PID", "WM_STATE", "_NET_WM_NAME", "_GTK_APPLICATION_ID"});
    atomsAsked_ = true;
  }
  if (!front_) front_ = linux_desktop::frontWindow(display_);
  return *front_;
}

std::optional<SystemWindow> X11WindowLookup::windowOfProcess(std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  if (std::optional<SystemWindow> front = frontWindow(); front && front->pid == pid) return front;
  const std::optional<std::uint32_t> id = findWindowId(display_, WindowHint{pid, {}, std::nullopt});
  if (!id) return std::nullopt;
  return systemWindow(display_, *id, pid);
}

std::optional<std::uint32_t> X11WindowLookup::windowIdFor(const WindowHint& hint) {
  if (hint.pid <= 0) return std::nullopt;
  if (const std::optional<SystemWindow> front = frontWindow();
      front && front->pid == hint.pid && (hint.title.empty() || front->title == hint.title)) {
    return front->id;
  }
  return findWindowId(display_, hint);
}

}  // namespace caretaker::platform::linux_desktop
