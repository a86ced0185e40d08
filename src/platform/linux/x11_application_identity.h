#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace caretaker::platform::linux_desktop {

// The application id in a sandbox's /.flatpak-info: `name=` of the
// [Application] group; nothing when the group or the key is missing.
std::optional<std::string> flatpakApplicationId(std::string_view flatpakInfo);

// A process's executable name: the basename of /proc/<pid>/exe, else
// /proc/<pid>/comm without its newline; nothing for a process we cannot see.
std::optional<std::string> executableName(std::int32_t pid);

// The Flatpak id of a sandboxed process, read through /proc/<pid>/root.
std::optional<std::string> sandboxApplicationId(std::int32_t pid);

// Whether /proc/<pid> exists.
bool processIsAlive(std::int32_t pid);

}  // namespace caretaker::platform::linux_desktop
