#pragma once

// Window property reads shared by the X11 services. Windows and atoms are
// plain XIDs here so that this header stays free of Xlib.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11_display.h"

namespace caretaker::platform::linux_desktop::x11 {

using WindowId = unsigned long;  // an X11 Window
using AtomId = unsigned long;    // an X11 Atom

// The atom of a name, created when missing.
AtomId atom(X11Display& display, const char* name);
// Asks the atoms of several names in one round trip; atom() then answers
// them from the connection's cache.
void internAtoms(X11Display& display, std::initializer_list<const char*> names);

// The root window of the default screen.
WindowId rootWindow(X11Display& display);
// The window's parent; nothing for the root or a window that vanished.
std::optional<WindowId> parentOf(X11Display& display, WindowId window);

// A 32-bit-format property as its items (CARDINAL, WINDOW, ATOM lists);
// nothing when absent or of another format.
std::optional<std::vector<unsigned long>> cardinalList(X11Display& display, WindowId window, const char* property);

// An 8-bit-format property's bytes, of any type; nothing when absent.
std::optional<std::string> byteProperty(X11Display& display, WindowId window, const char* property);

// The window's _NET_WM_PID.
std::optional<std::int32_t> windowPid(X11Display& display, WindowId window);

// The process of a window: its _NET_WM_PID, else the process the server
// knows for the client that created it (X-Resource); nothing for a remote
// client that names none.
std::optional<std::int32_t> windowProcess(X11Display& display, WindowId window);

// The window's title as UTF-8: _NET_WM_NAME, else WM_NAME.
std::optional<std::string> windowTitle(X11Display& display, WindowId window);

// WM_CLASS's two strings.
struct WindowClass {
  std::string instance;
  std::string className;
};
std::optional<WindowClass> windowClass(X11Display& display, WindowId window);

// The class name of WM_CLASS (its second string).
std::optional<std::string> windowClassName(X11Display& display, WindowId window);

// Top-level client windows: _NET_CLIENT_LIST where a window manager keeps
// it, else the root's children that are client windows (_NET_WM_PID or
// WM_STATE) and, for frames of a reparenting window manager, their children
// that are.
std::vector<WindowId> clientWindows(X11Display& display);

// The active top-level client window: the input focus walked up to the
// nearest client window (_NET_WM_PID or WM_STATE), else _NET_ACTIVE_WINDOW
// when it names a client window.
std::optional<WindowId> activeClientWindow(X11Display& display);

// Whether the window is mapped and all its ancestors are.
bool isViewable(X11Display& display, WindowId window);

}  // namespace caretaker::platform::linux_desktop::x11
