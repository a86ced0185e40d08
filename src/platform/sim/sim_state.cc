#include "platform/sim/sim_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/sim/heap_reserve.h"
#include "platform/sim/scene_file.h"
#include "text/utf.h"

namespace caretaker::platform::sim {
namespace {

std::optional<RangePayload> rangeFromJson(const json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer()) return std::nullopt;
  return RangePayload{v[0].get<std::int64_t>(), v[1].get<std::int64_t>()};
}

json rangeToJson(const std::optional<RangePayload>& r) {
  if (!r) return nullptr;
  return json::array({r->location, r->length});
}

std::string resolveInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.starts_with('/')) return name;
  return folder + "/" + name;
}

// Values from this size on get a heap backed by huge pages.
constexpr std::size_t kLargeValueBytes = std::size_t{1} << 20;

// A value file's text. The file is mapped rather than read: a value of
// megabytes is converted straight from the page cache, with no copy of its
// bytes on the heap.
std::u16string readTextFile(const std::string& path, const std::string& what) {
  std::size_t size = 0;
  mode_t mode = 0;
  const int fd = openRegularFile(path, what, size, mode);
  if (size == 0) {
    ::close(fd);
    return {};
  }
  // The text becomes UTF-16 (twice the bytes), and a write makes a second
  // copy of that; the sim's own copy of the application's text comes on top.
  if (size >= kLargeValueBytes) reserveHugePageHeap(size * 8);
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int mapError = errno;
  ::close(fd);
  if (bytes == MAP_FAILED) throw SceneError(what + ": cannot be read (" + std::strerror(mapError) + ")");
  ::madvise(bytes, size, MADV_SEQUENTIAL);
  std::u16string text = text::utf8ToUtf16Lossy(std::string_view(static_cast<const char*>(bytes), size));
  ::munmap(bytes, size);
  return text;
}

// Whether arrays and objects in JSON text nest more than `limit` levels deep
// (brackets inside strings do not count). Only a guard: text that is not JSON
// is left to the parser to report.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

bool hasUnpairedSurrogate(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return true;
  }
  return false;
}

SimTextModel textModelFromJson(const json& t, const std::string& id, const std::string& origin,
                               const std::string& folder) {
  SimTextModel m;
  if (!t.is_object()) throw SceneError(origin + ": element " + id + ": text must be an object");
  if (t.contains("valueFile")) {
    if (!t["valueFile"].is_string() || t["valueFile"].get_ref<const std::string&>().empty())
      throw SceneError(origin + ": element " + id + ": valueFile must name a file");
    m.valueFile = t["valueFile"].get<std::string>();
    const std::string path = resolveInFolder(folder, m.valueFile);
    m.value = ax::shareText(readTextFile(path, origin + ": value file " + path));
    m.valueAsInFile = m.value;
  } else if (t.contains("value") && t["value"].is_string()) {
    m.value = ax::shareText(toU16(t["value"]));
  } else if (t.contains("value") && t["value"].is_object() && t["value"].contains("utf16") &&
             t["value"]["utf16"].is_array()) {
    // The form a value that is not valid Unicode is written back in.
    std::u16string units;
    for (const auto& u : t["value"]["utf16"]) {
      if (!u.is_number_integer() || u.get<std::int64_t>() < 0 || u.get<std::int64_t>() > 0xFFFF)
        throw SceneError(origin + ": element " + id + ": utf16 must list UTF-16 code units");
      units.push_back(static_cast<char16_t>(u.get<std::int64_t>()));
    }
    m.value = ax::shareText(std::move(units));
  }
  if (t.contains("selection")) m.selection = rangeFromJson(t["selection"]);
  if (t.contains("selectedTextWrite")) m.selectedTextWrite = t["selectedTextWrite"];
  if (t.contains("valueWrite")) m.valueWrite = t["valueWrite"];
  if (t.contains("selectionWrite")) m.selectionWrite = t["selectionWrite"];
  if (t.contains("caretAfterWrite") && t["caretAfterWrite"].is_string()) m.caretAfterWrite = t["caretAfterWrite"];
  if (t.contains("attributedString") && t["attributedString"].is_boolean()) m.attributedString = t["attributedString"];
  return m;
}

}  // namespace

std::u16string toU16(const json& stringValue) {
  if (!stringValue.is_string()) return {};
  return text::utf8ToUtf16Lossy(stringValue.get_ref<const std::string&>());
}

json fromU16(const std::u16string& text) {
  if (auto utf8 = text::utf16ToUtf8(text)) return *utf8;
  // A text with an unpaired surrogate is kept as its code units.
  json units = json::array();
  for (char16_t u : text) units.push_back(static_cast<int>(u));
  return json{{"utf16", units}};
}

SimState SimState::fromJson(const std::string& jsonText, const std::string& origin, const std::string& folder) {
  SimState s;
  s.folder = folder;
  // Copying, writing and comparing a JSON value recurse once per level:
  // deeper nesting would run out of stack instead of failing.
  if (nestsDeeperThan(jsonText, kMaxSceneNesting))
    throw SceneError(origin + ": nested deeper than " + std::to_string(kMaxSceneNesting) + " levels");
  try {
    s.scene = json::parse(jsonText);
  } catch (const json::exception& e) {  // a number out of range is not a parse_error
    throw SceneError(origin + ": not valid JSON (" + std::string(e.what()) + ")");
  }
  if (!s.scene.is_object()) throw SceneError(origin + ": the scene must be a JSON object");
  if (s.scene.contains("elements")) {
    json& elements = s.scene["elements"];
    if (!elements.is_object()) throw SceneError(origin + ": elements must be an object");
    // The elements move out of the scene document, and a field's text into
    // its model: a field value can be megabytes, and is kept once.
    for (auto it = elements.begin(); it != elements.end(); ++it) {
      if (!it.value().is_object()) throw SceneError(origin + ": element " + it.key() + " must be an object");
      SimElement e{it.key(), std::move(it.value()), std::nullopt, {}};
      if (e.spec.contains("text")) {
        e.text = textModelFromJson(e.spec["text"], it.key(), origin, folder);
        e.spec["text"].erase("value");
      }
      s.elements.emplace(it.key(), std::move(e));
    }
    s.scene.erase("elements");
  }
  return s;
}

json SimState::toJson(std::vector<ValueFileWrite>* valueFiles) const {
  json out = scene;
  json elementsOut = json::object();
  for (const auto& [id, e] : elements) {
    json spec = e.spec;
    if (e.text) {
      json t = spec.contains("text") ? std::move(spec["text"]) : json::object();
      // A write still pending shows as applied once the run is over.
      const auto& value = e.text->pendingValue ? e.text->pendingValue : e.text->value;
      const auto& selection = e.text->pendingValue ? e.text->pendingSelection : e.text->selection;
      const bool inFile = valueFiles && value && !e.text->valueFile.empty();
      if (inFile && value == e.text->valueAsInFile) {
        t.erase("value");
      } else if (inFile && !hasUnpairedSurrogate(*value)) {
        valueFiles->push_back({resolveInFolder(folder, e.text->valueFile), value});
        t.erase("value");
      } else {
        t.erase("valueFile");
        t["value"] = value ? fromU16(*value) : json(nullptr);
      }
      t["selection"] = rangeToJson(selection);
      spec["text"] = t;
    }
    elementsOut[id] = std::move(spec);
  }
  if (!elementsOut.empty()) out["elements"] = std::move(elementsOut);
  json log = out.contains("log") && out["log"].is_object() ? out["log"] : json::object();
  auto append = [&](const char* key, const json& items) {
    if (items.empty()) return;
    json& list = log[key];
    if (!list.is_array()) list = json::array();
    for (const auto& i : items) list.push_back(i);
  };
  append("sleeps", sleeps);
  append("events", events);
  append("writes", writes);
  append("hid", hidLog);
  if (!calls.empty()) log["calls"] = calls;  // calls of the last run only
  if (!log.empty()) out["log"] = log;
  return out;
}

SimElement* SimState::element(const std::string& id) {
  const auto it = elements.find(id);
  return it == elements.end() ? nullptr : &it->second;
}

SimElement& SimState::elementOrCreate(const std::string& id) {
  auto it = elements.find(id);
  if (it == elements.end()) it = elements.emplace(id, SimElement{id, json::object(), std::nullopt, {}}).first;
  return it->second;
}

const json& SimState::resolveDynamic(const json& v, int readIndex) {
  if (v.is_object()) {
    if (v.contains("sequence") && v["sequence"].is_array() && !v["sequence"].empty()) {
      const json& seq = v["sequence"];
      const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(readIndex), seq.size() - 1);
      return seq[i];
    }
    if (v.contains("after") && v["after"].is_number_integer()) {
      static const json kNull = nullptr;
      const bool past = readIndex >= v["after"].get<int>();
      const char* key = past ? "then" : "before";
      return v.contains(key) ? v[key] : kNull;
    }
  }
  return v;
}

void SimState::countCall(const char* operation) {
  json& c = calls[operation];
  c = c.is_number_integer() ? c.get<int>() + 1 : 1;
}

}  // namespace caretaker::platform::sim
