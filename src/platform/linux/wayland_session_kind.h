#pragma once

// Which window system a run talks to, from the session's environment. Pure:
// the caller passes the variables in.

#include <optional>
#include <string>
#include <string_view>

namespace caretaker::platform::linux_desktop {

enum class SessionKind {
  wayland,  // a Wayland compositor decides keys, clipboard and focus
  x11,      // an X server does
  none,     // neither is named
};

// The session's variables; an unset variable is nothing.
struct SessionEnvironment {
  std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
  std::optional<std::string> sessionType;     // XDG_SESSION_TYPE
  std::optional<std::string> display;         // DISPLAY
};

// Wayland when WAYLAND_DISPLAY names a socket, or when XDG_SESSION_TYPE says
// "wayland" (the compositor's default socket); else X11 when DISPLAY is set;
// else none. On a Wayland session DISPLAY names Xwayland, which only answers
// for X clients, so Wayland comes first.
SessionKind sessionKindOf(const SessionEnvironment& environment);

// The process's own variables.
SessionEnvironment currentSessionEnvironment();

}  // namespace caretaker::platform::linux_desktop
