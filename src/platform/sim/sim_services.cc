/*
 * Plays the desktop's services (workspace, process, secure input, pasteboard, keyboard, HID,
 * clock) out of one JSON scene held in SimState. Queries read scene keys with defaults, so a
 * missing key gives the ordinary answer, and the pasteboard and caps lock setters write back into
 * the same scene so that later reads see them. Counters in the state or the object pick the answer
 * when a scene value changes from query to query, or number the calls that are to fail. Posted key
 * events are logged and, if the scene asks for it, typed into the focused element's text model.
 * HID calls and sleeps are logged too.
 */
#include "platform/sim/sim_services.h"

#include <algorithm>
#include <cmath>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace caretaker::platform::sim {
namespace {

// A missing or non-string bundle identifier or name stays unset instead of becoming an empty
// string; a missing pid becomes 0.
std::optional<RunningApplication> applicationFromScene(const json& app) {
  RunningApplication a;
  a.pid = app.value("pid", 0);
  if (app.contains("bundleIdentifier") && app["bundleIdentifier"].is_string()) a.bundleIdentifier = toU16(app["bundleIdentifier"]);
  if (app.contains("name") && app["name"].is_string()) a.localizedName = toU16(app["name"]);
  return a;
}

// Callers increment their counter before asking, so the list holds the numbers of the calls that
// fail: [2] with a counter starting at 0 fails the second call alone. Anything but an array lists
// no failures.
bool inList(const json& list, int n) {
  return list.is_array() && std::any_of(list.begin(), list.end(), [&](const json& v) { return v == n; });
}

// The text as another application may hand it back: in another, canonically
// equivalent, normalisation form.
std::u16string renormalise(const std::u16string& text, const std::string& form) {
  UErrorCode status = U_ZERO_ERROR;
  // Any form other than "nfd" selects NFC. ICU owns the returned instance, so it must not be
  // deleted.
  const icu::Normalizer2* n = form == "nfd" ? icu::Normalizer2::getNFDInstance(status)
                                            : icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString in(text.data(), static_cast<int32_t>(text.size()));
  icu::UnicodeString out = n->normalize(in, status);
  if (U_FAILURE(status)) return text;
  return std::u16string(out.getBuffer(), static_cast<std::size_t>(out.length()));
}

class SimEventSource : public EventSource {};

// The only KeyEvent that post() and deliver() can take: both static_cast to it without a check, so
// an event must come from createKeyboardEvent().
class SimKeyEvent : public KeyEvent {
 public:
  SimKeyEvent(std::uint16_t keyCode, bool down) : keyCode(keyCode), down(down) {}
  void setFlags(std::uint64_t f) override { flags = f; }
  // Copies the units, so the event does not depend on the caller's buffer when it is posted later.
  void setUnicodeString(std::u16string_view u) override { units = std::u16string(u); }
  std::uint16_t keyCode;
  bool down;
  std::uint64_t flags = 0;
  std::u16string units;
};

}  // namespace

std::optional<RunningApplication> SimWorkspace::frontmostApplication() {
  state_.countCall("frontmostApplication");
  // A copy: value() hands back a temporary that resolveDynamic points into.
  const json v = SimState::resolveDynamic(state_.scene.value("frontmost", json(nullptr)), state_.frontmostQueries++);
  if (!v.is_number_integer()) return std::nullopt;
  const auto pid = v.get<std::int32_t>();
  // This lookup also counts as a runningApplication call in the state. A frontmost pid with no
  // entry under "applications" is still reported, with the pid alone.
  if (auto app = runningApplication(pid)) return app;
  return RunningApplication{pid, std::nullopt, std::nullopt};
}

// The first entry with the pid wins. An entry without a pid is compared as 0.
std::optional<RunningApplication> SimWorkspace::runningApplication(std::int32_t pid) {
  state_.countCall("runningApplication");
  for (const auto& app : state_.scene.value("applications", json::array())) {
    if (app.value("pid", 0) == pid) return applicationFromScene(app);
  }
  return std::nullopt;
}

std::int32_t SimProcessInfo::processIdentifier() {
  return state_.scene.value("helper", json::object()).value("pid", 4000);
}

HelperIdentity SimProcessInfo::helperIdentity() {
  const json h = state_.scene.value("helper", json::object());
  HelperIdentity id;
  id.bundleIdentifier = toU16(h.value("bundleIdentifier", json("")));
  id.bundlePath = toU16(h.value("bundlePath", json("/opt/caretaker/bin")));
  id.executablePath = toU16(h.value("executablePath", json("/opt/caretaker/bin/caretaker-sim")));
  id.processIdentifier = processIdentifier();
  return id;
}

bool SimSecureInput::isSecureEventInputEnabled() {
  state_.countCall("isSecureEventInputEnabled");
  const json v = SimState::resolveDynamic(state_.scene.value("secureInput", json(false)), state_.secureInputQueries++);
  // A value that is not a boolean reads as off.
  return v.is_boolean() && v.get<bool>();
}

// Returns a reference into the scene itself, so what callers change is kept there. A missing or
// malformed pasteboard or items entry is first replaced by an empty object, which lets callers
// index both without checks.
json& SimPasteboard::board() {
  json& b = state_.scene["pasteboard"];
  if (!b.is_object()) b = json::object();
  if (!b.contains("items") || !b["items"].is_object()) b["items"] = json::object();
  return b;
}

std::int64_t SimPasteboard::prepareForNewContentsCurrentHostOnly() {
  state_.countCall("pasteboardPrepare");
  json& b = board();
  // The count goes up by one per prepare: a scene without a count gives 1, one with 41 gives 42.
  // Only the items are emptied; settings such as "readsAs" or "refuseStringWrites" stay in force.
  const std::int64_t count = b.value("changeCount", 0) + 1;
  b["changeCount"] = count;
  b["items"] = json::object();
  b["hostOnly"] = true;
  return count;
}

bool SimPasteboard::setString(std::u16string_view text, std::string_view type) {
  state_.countCall("pasteboardSetString");
  json& b = board();
  // A refused write leaves the items as they were, though the call has been counted.
  if (b.value("refuseStringWrites", false)) return false;
  b["items"][std::string(type)] = fromU16(std::u16string(text));
  return true;
}

bool SimPasteboard::setData(std::string_view bytes, std::string_view type) {
  state_.countCall("pasteboardSetData");
  json& b = board();
  // Keeps the length, not the bytes. The entry is an object, so types() lists it while
  // stringForType() finds no string under it.
  b["items"][std::string(type)] = json{{"dataLength", bytes.size()}};
  return true;
}

std::optional<std::vector<std::string>> SimPasteboard::types() {
  state_.countCall("pasteboardTypes");
  json& b = board();
  // No value means the types could not be reported, which differs from the empty list of an empty
  // pasteboard.
  if (!b.value("reportTypes", true)) return std::nullopt;
  std::vector<std::string> names;
  for (auto it = b["items"].begin(); it != b["items"].end(); ++it) names.push_back(it.key());
  return names;
}

std::optional<std::u16string> SimPasteboard::stringForType(std::string_view type) {
  state_.countCall("pasteboardStringForType");
  json& b = board();
  // Another process replaced the string in between: reads of this type answer
  // the scene's text (or nothing, for null) whatever was written.
  if (b.contains("readsAs") && b["readsAs"].is_object() && b["readsAs"].contains(std::string(type))) {
    const json& foreign = b["readsAs"][std::string(type)];
    if (!foreign.is_string()) return std::nullopt;
    return toU16(foreign);
  }
  const auto it = b["items"].find(std::string(type));
  if (it == b["items"].end() || !it->is_string()) return std::nullopt;
  // Applies only to text from the items, since a "readsAs" answer has already returned. With
  // "nfd", a stored U+00E9 reads back as the two units U+0065 U+0301, so comparing units with what
  // was written finds a difference.
  const std::string form = b.value("readBackForm", std::string("same"));
  std::u16string text = toU16(*it);
  return form == "same" ? text : renormalise(text, form);
}

std::unique_ptr<EventSource> SimKeyboardEvents::createEventSource(EventSourceState) {
  state_.countCall("createEventSource");
  // Counted before the failure checks, so a failed attempt uses up a number too.
  const int n = ++state_.eventSourcesCreated;
  const json k = state_.scene.value("keyboard", json::object());
  if (k.value("eventSources", std::string("available")) == "unavailable") return nullptr;
  if (inList(k.value("eventSourceFailures", json::array()), n)) return nullptr;
  return std::make_unique<SimEventSource>();
}

std::unique_ptr<KeyEvent> SimKeyboardEvents::createKeyboardEvent(const EventSource&, std::uint16_t keyCode,
                                                                 bool keyDown) {
  state_.countCall("createKeyboardEvent");
  // Key-down and key-up events share this counter: a press made of both takes two numbers, and
  // "eventFailures" [2] then fails the key-up of the first press.
  const int n = ++state_.keyboardEventsCreated;
  const json k = state_.scene.value("keyboard", json::object());
  if (inList(k.value("eventFailures", json::array()), n)) return nullptr;
  return std::make_unique<SimKeyEvent>(keyCode, keyDown);
}

bool SimKeyboardEvents::post(KeyEvent& event, std::int32_t tap) {
  state_.countCall("postEvent");
  const int n = ++state_.keyboardEventsPosted;
  // A failed post is neither logged nor delivered.
  if (inList(state_.scene.value("keyboard", json::object()).value("postFailures", json::array()), n)) return false;
  const auto& e = static_cast<const SimKeyEvent&>(event);
  json entry{{"keyCode", e.keyCode}, {"down", e.down}, {"flags", e.flags}, {"tap", tap}};
  if (!e.units.empty()) entry["unicode"] = fromU16(e.units);
  state_.events.push_back(entry);
  // Only the key-down types, so a full press enters its text once.
  if (e.down && state_.scene.value("keyboard", json::object()).value("deliverToFocusedField", false)) deliver(e);
  return true;
}

// The focused application's answer to a key press: its focused field takes
// the typed text, or the pasteboard's text on the paste chord.
void SimKeyboardEvents::deliver(const KeyEvent& event) {
  const auto& e = static_cast<const SimKeyEvent&>(event);
  SimElement* sys = state_.element(state_.scene.value("systemWide", std::string("systemWide")));
  if (!sys || !sys->spec.contains("attributes")) return;
  const json focusAttribute = sys->spec["attributes"].value("AXFocusedUIElement", json(nullptr));
  // Index 0 is passed for each key press, so delivery does not advance a changing focus value. The
  // result may point into focusAttribute, which must therefore outlive it.
  const json& focused = SimState::resolveDynamic(focusAttribute, 0);
  if (!focused.is_object() || !focused.contains("element")) return;
  SimElement* field = state_.element(focused["element"].get<std::string>());
  if (!field || !field->text) return;
  std::u16string typed;
  if (e.keyCode == 9 && (e.flags & kEventFlagMaskCommand)) {
    const json& items = state_.scene.value("pasteboard", json::object()).value("items", json::object());
    typed = toU16(items.value(std::string(kPasteboardTypeString), json("")));
  } else if (e.keyCode == 36) {
    typed = u"\n";
  } else if (e.keyCode == 48) {
    typed = u"\t";
  } else if (e.flags == 0) {
    typed = e.units;
  }
  SimTextModel& t = *field->text;
  std::u16string value = t.value ? *t.value : std::u16string();
  const auto size = static_cast<std::int64_t>(value.size());
  // Without a selection the text goes in at the end. The location is clamped first, so that the
  // room left for the length cannot be negative: in a text of 5 units, {3, 10} becomes {3, 2} and
  // {9, 4} becomes {5, 0}.
  RangePayload sel = t.selection.value_or(RangePayload{size, 0});
  sel.location = std::clamp<std::int64_t>(sel.location, 0, size);
  sel.length = std::clamp<std::int64_t>(sel.length, 0, size - sel.location);
  value.replace(static_cast<std::size_t>(sel.location), static_cast<std::size_t>(sel.length), typed);
  t.value = ax::shareText(std::move(value));
  // The caret lands behind the inserted text: "abcde" with {1, 2} selected and "X" typed becomes
  // "aXde" with {2, 0}.
  t.selection = RangePayload{sel.location + static_cast<std::int64_t>(typed.size()), 0};
}

bool SimKeyboardEvents::keyState(EventSourceState, std::uint16_t keyCode) {
  state_.countCall("keyState");
  const json k = state_.scene.value("keyboard", json::object());
  const json keys = k.value("keysDown", json::object());
  const std::string name = std::to_string(keyCode);
  // Each key code has its own query counter, which advances even when the scene says nothing about
  // the key.
  const int query = state_.keyStateQueries[keyCode]++;
  if (!keys.is_object() || !keys.contains(name)) return false;
  const json& v = SimState::resolveDynamic(keys[name], query);
  return v.is_boolean() && v.get<bool>();
}

json& SimHidSystem::hid() {
  json& h = state_.scene["hid"];
  if (!h.is_object()) h = json::object();
  return h;
}

// 0 means that no service matched. The call is logged either way.
std::uint32_t SimHidSystem::getMatchingService(std::string_view serviceClass) {
  state_.hidLog.push_back(json{{"call", "getMatchingService"}, {"class", std::string(serviceClass)}});
  if (!hid().value("service", true) || serviceClass != "IOHIDSystem") return 0;
  return 7;
}

std::int32_t SimHidSystem::open(std::uint32_t service, std::uint32_t connectType, std::uint32_t& connection) {
  state_.hidLog.push_back(json{{"call", "open"}, {"service", service}, {"type", connectType}});
  const std::int32_t status = hid().value("openStatus", 0);
  // The connection is written only on status 0; after a failure the caller's variable keeps its
  // old value.
  if (status == 0) connection = hid().value("connection", 11u);
  return status;
}

std::int32_t SimHidSystem::getModifierLockState(std::uint32_t connection, std::int32_t selector, bool& state) {
  state_.hidLog.push_back(json{{"call", "getModifierLockState"}, {"connection", connection}, {"selector", selector}});
  // Reads and writes count separately, so a scene can fail the second read without touching the
  // writes. On a nonzero status the state argument is left alone.
  const json status = SimState::resolveDynamic(hid().value("getStatus", json(0)), gets_++);
  if (status != 0) return status.get<std::int32_t>();
  state = hid().value("capsLock", false);
  return 0;
}

std::int32_t SimHidSystem::setModifierLockState(std::uint32_t connection, std::int32_t selector, bool state) {
  state_.hidLog.push_back(
      json{{"call", "setModifierLockState"}, {"connection", connection}, {"selector", selector}, {"state", state}});
  const json status = SimState::resolveDynamic(hid().value("setStatus", json(0)), sets_++);
  if (status != 0) return status.get<std::int32_t>();
  // A stuck lock still reports success; only reading the state back shows that it did not change.
  if (!hid().value("stuck", false)) hid()["capsLock"] = state;
  return 0;
}

// Closing is only logged: later calls on the same connection are answered as before.
void SimHidSystem::close(std::uint32_t connection) {
  state_.hidLog.push_back(json{{"call", "close"}, {"connection", connection}});
}

void SimHidSystem::release(std::uint32_t service) {
  state_.hidLog.push_back(json{{"call", "release"}, {"service", service}});
}

void SimClock::sleep(double seconds) {
  state_.sleeps.push_back(seconds);
  // Returns at once and moves virtual time instead: 0.25 adds 250000000 nanoseconds. Zero,
  // negative and non-finite pauses are recorded but leave the time unchanged.
  if (seconds > 0 && std::isfinite(seconds)) state_.virtualNanos += static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

}  // namespace caretaker::platform::sim
