#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "text/utf.h"

namespace caretaker::platform::sim {

SimPlatform::SimPlatform(SimState state) : state_(std::move(state)) {}

namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Replaces `path` with what `write` puts into a stream: a temporary file in
// the same folder, then a rename, so that a reader never sees half a file.
template <typename Write>
void replaceFile(const std::string& path, Write&& write, const std::string& what) {
  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw SceneError(what + ": cannot be written (" + std::strerror(errno) + ")");
    write(out);
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      throw SceneError(what + ": cannot be written");
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string problem = std::strerror(errno);
    std::remove(temp.c_str());
    throw SceneError(what + ": cannot be replaced (" + problem + ")");
  }
}

// Writes a text without unpaired surrogates as UTF-8, a slice at a time, so
// that a value of megabytes never exists a second time as one UTF-8 string.
void writeUtf8(std::ostream& out, std::u16string_view units) {
  constexpr std::size_t kSlice = 1 << 16;
  while (!units.empty()) {
    std::size_t n = std::min(kSlice, units.size());
    if (n < units.size() && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;  // keep a pair whole
    const auto utf8 = text::utf16ToUtf8(units.substr(0, n));
    if (utf8) out.write(utf8->data(), static_cast<std::streamsize>(utf8->size()));
    units.remove_prefix(n);
  }
}

}  // namespace

std::unique_ptr<SimPlatform> SimPlatform::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw SceneError("scene file " + path + ": cannot be read (" + std::strerror(errno) + ")");
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in) throw SceneError("scene file " + path + ": cannot be read");
  return std::make_unique<SimPlatform>(SimState::fromJson(text, "scene file " + path, folderOf(path)));
}

std::unique_ptr<SimPlatform> SimPlatform::fromJson(const std::string& jsonText) {
  return std::make_unique<SimPlatform>(SimState::fromJson(jsonText, "scene"));
}

void SimPlatform::save(const std::string& path) const {
  std::vector<ValueFileWrite> valueFiles;
  const std::string text = state_.toJson(&valueFiles).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  // Value files first: the scene that names them is replaced last.
  for (const auto& file : valueFiles) {
    replaceFile(file.path, [&](std::ostream& out) { writeUtf8(out, *file.text); }, "value file " + file.path);
  }
  replaceFile(path, [&](std::ostream& out) { out << text; }, "scene file " + path);
}

}  // namespace caretaker::platform::sim
