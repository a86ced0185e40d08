#include "platform/linux_process_info.h"

#include <climits>
#include <unistd.h>

#include "text/utf.h"

namespace caretaker::platform {

std::int32_t LinuxProcessInfo::processIdentifier() { return static_cast<std::int32_t>(::getpid()); }

HelperIdentity LinuxProcessInfo::helperIdentity() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  const std::string executable = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : argument0_;
  const auto slash = executable.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : executable.substr(0, slash == 0 ? 1 : slash);
  HelperIdentity id;
  id.bundlePath = text::utf8ToUtf16Lossy(folder);
  id.executablePath = text::utf8ToUtf16Lossy(executable);
  id.processIdentifier = processIdentifier();
  return id;
}

}  // namespace caretaker::platform
