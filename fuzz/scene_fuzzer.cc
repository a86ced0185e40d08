// Arbitrary bytes as a scene file: loading either succeeds or raises
// SceneError (never another exception, a crash or a recursion without
// bound), and a loaded scene written back compactly loads again to the same
// scene.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/sim/sim_state.h"
#include "wire_checks.h"

namespace {

using caretaker::platform::sim::json;
using caretaker::platform::sim::SceneError;
using caretaker::platform::sim::SimState;

// Value files named by a scene are looked up in a folder that has none.
constexpr const char* kFolder = "/nonexistent-caretaker-scene-folder";

std::string written(const SimState& state) {
  return state.toJson().dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using caretaker::fuzz::require;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string shown = "(" + std::to_string(size) + " bytes)";
  std::string first;
  try {
    first = written(SimState::fromJson(text, "scene", kFolder));
  } catch (const SceneError&) {
    return 0;
  } catch (const std::exception& e) {
    require(false, "loading a scene raises SceneError only", e.what());
  }
  // In proportion to the input: numbers may come back longer ("1e15"), and a
  // field gains its "value" and "selection", but nothing grows with nesting.
  require(first.size() <= 8 * size + 64, "a scene written back is compact", shown);
  std::string second;
  try {
    second = written(SimState::fromJson(first, "scene", kFolder));
  } catch (const std::exception& e) {
    require(false, "a scene written back loads again", e.what());
  }
  require(first == second, "a scene written back loads to the same scene", shown);
  return 0;
}
