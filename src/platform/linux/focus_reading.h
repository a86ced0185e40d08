#pragma once

#include <cstdint>

namespace caretaker::platform::linux_desktop {

// What a read of the front application's keyboard focus found.
struct FocusReading {
  enum class Kind {
    noApplication,     // no front application
    notAccessible,     // the front process has no accessible tree (xterm, Tk)
    noFocusedElement,  // its tree shows no focused element
    element,           // a focused element
  };
  Kind kind = Kind::noApplication;
  std::int32_t pid = 0;        // the front application's process, when known
  bool passwordField = false;  // the focused element is a password field
};

}  // namespace caretaker::platform::linux_desktop
