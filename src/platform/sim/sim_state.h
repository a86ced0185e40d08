#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vocabulary/value.h"

namespace caretaker::platform::sim {

using nlohmann::json;

// How deeply arrays and objects may nest in a scene.
inline constexpr std::size_t kMaxSceneNesting = 512;

// A failure to load or save a scene; its message names the file and the problem.
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text a field holds, with the behaviour of the application behind it.
struct SimTextModel {
  ax::SharedText value;  // null: no value
  // Where the value lives when the scene keeps it in a file of its own (a
  // path relative to the scene's folder, as the scene names it); empty when
  // the value is inline.
  std::string valueFile;
  ax::SharedText valueAsInFile;  // what the file held when loaded: unchanged values are not rewritten
  std::optional<RangePayload> selection;
  json selectedTextWrite = "apply";  // "apply", "ignore", {"applyAfterReads":n}, {"reject":code[,"valueBecomes":s]}
  json valueWrite = "apply";         // "apply", "ignore", {"applyAfterReads":n}, {"reject":code[,"valueBecomes":s]}
  json selectionWrite = "apply";     // "apply", "clamp", "ignore", {"reject":code}
  std::string caretAfterWrite = "end";  // "end" of the written text, or "stay"
  bool attributedString = true;         // answers the attributed-string query (when listed)
  // A write that shows only after some more reads of the value.
  ax::SharedText pendingValue;
  std::optional<RangePayload> pendingSelection;
  int pendingReads = 0;
};

struct SimElement {
  std::string id;
  json spec;  // the scene's element object, kept for attributes and settings
  std::optional<SimTextModel> text;
  std::map<std::string, int> reads;  // reads per attribute, for sequences
};

// The whole simulated desktop: the scene as loaded, the mutable state the
// run changes, and the logs the run appends to.
// A field value to be written to its own file when the scene is saved.
struct ValueFileWrite {
  std::string path;    // resolved against the scene's folder
  ax::SharedText text; // holds no unpaired surrogate
};

class SimState {
 public:
  // Loads a scene from JSON text; `origin` names it in error messages and
  // `folder` is where value files named by the scene are found ("" for the
  // working directory). Raises SceneError.
  static SimState fromJson(const std::string& jsonText, const std::string& origin, const std::string& folder = "");
  // The scene with this run's changes and logs, for writing back. With
  // `valueFiles`, a value the scene keeps in a file of its own is handed
  // there instead of into the document; without, every value is inline, so
  // the document stands alone. A value that is not valid Unicode (a lone
  // surrogate) or is null cannot live in a text file and is always inline.
  json toJson(std::vector<ValueFileWrite>* valueFiles = nullptr) const;

  SimElement* element(const std::string& id);
  SimElement& elementOrCreate(const std::string& id);

  // A scene value that may change from read to read: {"sequence":[...]} (the
  // n-th read gives the n-th entry, the last repeats) or {"after":n,
  // "before":a,"then":b}. Anything else is returned as it is.
  static const json& resolveDynamic(const json& v, int readIndex);

  json scene;
  std::string folder;  // the scene's folder, for value files
  std::map<std::string, SimElement> elements;
  int frontmostQueries = 0;
  int secureInputQueries = 0;
  std::map<int, int> keyStateQueries;
  int eventSourcesCreated = 0;
  int keyboardEventsCreated = 0;
  int keyboardEventsPosted = 0;
  json calls = json::object();   // platform calls by operation name
  json writes = json::array();   // every attribute write: element, attribute, value, result
  json sleeps = json::array();   // every pause, in seconds
  json events = json::array();   // posted key events
  json hidLog = json::array();   // HID connection calls
  std::int64_t virtualNanos = 0;

  void countCall(const char* operation);
};

// Converts between scene values and accessibility values.
std::u16string toU16(const json& stringValue);
json fromU16(const std::u16string& text);

}  // namespace caretaker::platform::sim
