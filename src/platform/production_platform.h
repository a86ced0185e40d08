#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace caretaker::platform {

// What a run will ask of the desktop beyond its accessibility, known from the
// command before the platform is made, so that a backend sets up only that.
struct PlatformUse {
  // Key events, the keyboard's state or caps lock.
  bool keys = true;
  // The focused element: the window in front may be read ahead, while the
  // connections are being made.
  bool focusedElement = false;
};

// The platform of the machine the production helper runs on: the desktop
// backend the build links (each backend defines this once), answering as a
// machine without a desktop where it finds none. `argument0` is the
// command line's argument 0, for the helper's identity.
std::unique_ptr<Platform> makeProductionPlatform(const std::string& argument0, PlatformUse use = {});

// A backend may start this executable again as a background process of its
// own (the clipboard's owner after the run). When this process is one, runs
// it and returns its exit status; otherwise nothing, at once.
std::optional<int> runBackgroundProcess(int argc, const char* const* argv);

}  // namespace caretaker::platform
