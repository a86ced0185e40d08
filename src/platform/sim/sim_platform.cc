#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <string_view>

#include "text/utf.h"

namespace caretaker::platform::sim {

SimPlatform::SimPlatform(SimState state) : state_(std::move(state)) {}

namespace {

// Writes a text without unpaired surrogates as UTF-8, a slice at a time, so
// that a value of megabytes never exists a second time as one UTF-8 string.
void writeUtf8(const FileWriter& out, std::u16string_view units) {
  constexpr std::size_t kSlice = 1 << 16;
  while (!units.empty()) {
    std::size_t n = std::min(kSlice, units.size());
    if (n < units.size() && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;  // keep a pair whole
    const auto utf8 = text::utf16ToUtf8(units.substr(0, n));
    if (utf8) out(*utf8);
    units.remove_prefix(n);
  }
}

}  // namespace

std::unique_ptr<SimPlatform> SimPlatform::load(const std::string& path) {
  const std::string what = "scene file " + path;
  auto file = std::make_unique<LockedSceneFile>(path, what);
  auto platform = std::make_unique<SimPlatform>(SimState::fromJson(file->takeText(), what, folderOf(file->target())));
  platform->sceneFile_ = std::move(file);
  return platform;
}

std::unique_ptr<SimPlatform> SimPlatform::fromJson(const std::string& jsonText) {
  return std::make_unique<SimPlatform>(SimState::fromJson(jsonText, "scene"));
}

void SimPlatform::save(const std::string& path) const {
  const std::string what = "scene file " + path;
  std::string target;
  mode_t mode = 0;
  if (sceneFile_ && sceneFile_->path() == path) {
    target = sceneFile_->target();
    mode = sceneFile_->mode();
  } else {
    target = resolveFileLink(path, what);
    mode = modeForReplacing(target);
  }
  std::vector<ValueFileWrite> valueFiles;
  // Compact: the size stays in proportion to the content at any nesting.
  const std::string text = state_.toJson(&valueFiles).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // Value files first: the scene that names them is replaced last.
  for (const auto& file : valueFiles) {
    const std::string fileWhat = "value file " + file.path;
    const std::string fileTarget = resolveFileLink(file.path, fileWhat);
    replaceFile(fileTarget, modeForReplacing(fileTarget), fileWhat,
                [&](const FileWriter& out) { writeUtf8(out, *file.text); });
  }
  replaceFile(target, mode, what, [&](const FileWriter& out) { out(text); });
}

}  // namespace caretaker::platform::sim
