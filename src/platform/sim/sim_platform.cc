#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace caretaker::platform::sim {

SimPlatform::SimPlatform(SimState state) : state_(std::move(state)) {}

std::unique_ptr<SimPlatform> SimPlatform::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw SceneError("scene file " + path + ": cannot be read (" + std::strerror(errno) + ")");
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in) throw SceneError("scene file " + path + ": cannot be read");
  return std::make_unique<SimPlatform>(SimState::fromJson(text, "scene file " + path));
}

std::unique_ptr<SimPlatform> SimPlatform::fromJson(const std::string& jsonText) {
  return std::make_unique<SimPlatform>(SimState::fromJson(jsonText, "scene"));
}

void SimPlatform::save(const std::string& path) const {
  const std::string text = state_.toJson().dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw SceneError("scene file " + path + ": cannot be written (" + std::strerror(errno) + ")");
    out << text;
    out.flush();
    if (!out) throw SceneError("scene file " + path + ": cannot be written");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string problem = std::strerror(errno);
    std::remove(temp.c_str());
    throw SceneError("scene file " + path + ": cannot be replaced (" + problem + ")");
  }
}

}  // namespace caretaker::platform::sim
