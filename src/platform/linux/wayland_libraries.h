#pragma once

// libwayland-client and libxkbcommon are loaded when a Wayland session
// first needs them, not at every start: every run, on every desktop, would
// otherwise map and relocate them and libffi (measured: 27 more page faults
// and 0.2 ms more per run, a quarter of the start-up). Their functions that
// the helper calls are defined in wayland_libraries.cc and forward to the
// loaded library; the core protocol's interface tables are our own, made by
// wayland-scanner from Debian's wayland.xml.

namespace caretaker::platform::linux_desktop {

// Loads libwayland-client.so.0 once; whether it is there. Until it is,
// every forwarded call fails as a lost connection would.
bool loadWaylandClient();
// Loads libxkbcommon.so.0 once; whether it is there. Until it is, every
// forwarded call answers "nothing".
bool loadXkbcommon();

}  // namespace caretaker::platform::linux_desktop
