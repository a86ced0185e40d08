/*
 * Identifies a process by what /proc shows of it. The functions that take a pid turn down zero and
 * negative numbers, and report a failed lookup as nothing or false. sandboxApplicationId only
 * fetches the sandbox's info file; flatpakApplicationId parses it and needs no process.
 */
#include "platform/linux/x11_application_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>

namespace caretaker::platform::linux_desktop {
namespace {

std::string procPath(std::int32_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Reads to the end of the stream without asking for a size, since files under /proc report a size
// of zero. An empty file gives an empty string, not nothing.
std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace

std::optional<std::string> flatpakApplicationId(std::string_view flatpakInfo) {
  bool inApplication = false;
  while (!flatpakInfo.empty()) {
    const std::size_t end = flatpakInfo.find('\n');
    const std::string_view line = trim(flatpakInfo.substr(0, end));
    // A last line without a newline leaves the view empty, which ends the loop.
    flatpakInfo = end == std::string_view::npos ? std::string_view() : flatpakInfo.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Each group header switches this on or off, so a name= key under another group is passed
      // over.
      inApplication = line == "[Application]";
      continue;
    }
    if (!inApplication) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "name") continue;
    const std::string_view value = trim(line.substr(equals + 1));
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> executableName(std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  std::array<char, 4096> target{};
  // readlink adds no terminator, so the path is built from the returned length. It fails for
  // kernel threads and for processes we may not inspect; comm is tried then.
  const ssize_t length = readlink(procPath(pid, "exe").c_str(), target.data(), target.size() - 1);
  if (length > 0) {
    std::string path(target.data(), static_cast<std::size_t>(length));
    // An executable replaced while running reads "/path (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    // "/usr/bin/foo (deleted)" becomes "/usr/bin/foo", and the name "foo".
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!name.empty()) return name;
  }
  // The kernel cuts comm to 15 characters, so it is only the second choice.
  std::optional<std::string> comm = readSmallFile(procPath(pid, "comm"));
  if (!comm) return std::nullopt;
  while (!comm->empty() && (comm->back() == '\n' || comm->back() == '\r')) comm->pop_back();
  if (comm->empty()) return std::nullopt;
  return comm;
}

std::optional<std::string> sandboxApplicationId(std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::optional<std::string> info = readSmallFile(procPath(pid, "root/.flatpak-info"));
  if (!info) return std::nullopt;
  return flatpakApplicationId(*info);
}

bool processIsAlive(std::int32_t pid) {
  if (pid <= 0) return false;
  struct stat status{};
  return stat(("/proc/" + std::to_string(pid)).c_str(), &status) == 0;
}

}  // namespace caretaker::platform::linux_desktop
