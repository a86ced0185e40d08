/*
 * Tells the kind of session from three environment variables: currentSessionEnvironment copies
 * them out of the process, and sessionKindOf ranks the copies without touching the environment.
 */
#include "platform/linux/wayland_session_kind.h"

#include <cstdlib>

namespace caretaker::platform::linux_desktop {
namespace {

// A variable set to the empty string counts as unset: an empty WAYLAND_DISPLAY with DISPLAY=":0"
// and no session type gives x11.
bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

SessionKind sessionKindOf(const SessionEnvironment& environment) {
  if (present(environment.waylandDisplay)) return SessionKind::wayland;
  if (environment.sessionType && *environment.sessionType == "wayland") return SessionKind::wayland;
  if (present(environment.display)) return SessionKind::x11;
  return SessionKind::none;
}

SessionEnvironment currentSessionEnvironment() {
  return SessionEnvironment{variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"), variable("DISPLAY")};
}

}  // namespace caretaker::platform::linux_desktop
