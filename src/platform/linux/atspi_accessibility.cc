#include "platform/linux/atspi_accessibility.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/linux/atspi_offsets.h"
#include "platform/linux/window_system_element.h"
#include "text/utf.h"

namespace caretaker::platform::linux_desktop {
namespace {

using ax::AXError;
using ax::Value;

// Where the session bus publishes the accessibility bus and its status.
constexpr const char* kA11yBusName = "org.a11y.Bus";
constexpr const char* kA11yBusPath = "/org/a11y/bus";
constexpr const char* kA11yBusInterface = "org.a11y.Bus";
constexpr const char* kA11yStatusInterface = "org.a11y.Status";

// A walk for the focused element in an application without the Collection
// interface visits at most this many accessibles.
constexpr int kFocusWalkLimit = 400;
// AXWindow climbs at most this many parents.
constexpr int kWindowClimbLimit = 64;

const ObjectRef kDesktopRef{kRegistryBusName, kRootPath};

std::u16string fromUtf8(const std::string& s) {
  if (auto u = text::utf8ToUtf16(s)) return std::move(*u);
  return text::utf8ToUtf16Lossy(s);
}

Value stringValue(const std::string& s) { return Value::makeString(fromUtf8(s)); }

std::int32_t clampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

template <class T>
AXError put(const Answer<T>& a, std::optional<Value>& out, Value (*make)(const T&)) {
  if (!a.ok()) return a.error;
  out = make(a.value);
  return ax::kAXErrorSuccess;
}

std::optional<std::string> addressFromSession(DbusLink* session) {
  if (!session) return std::nullopt;
  CallResult r = session->call(makeCall(kA11yBusName, kA11yBusPath, kA11yBusInterface, "GetAddress"));
  if (!r.ok()) return std::nullopt;
  return MessageReader(r.reply.get()).str();
}

}  // namespace

AtspiAccessibility::AtspiAccessibility(std::unique_ptr<DbusLink> bus, std::unique_ptr<DbusLink> session,
                                       WindowSystemHooks hooks)
    : bus_(std::move(bus)), session_(std::move(session)), calls_(*bus_), hooks_(std::move(hooks)) {}

std::unique_ptr<AtspiAccessibility> AtspiAccessibility::connect(WindowSystemHooks hooks) {
  std::unique_ptr<DbusLink> session = DbusLink::openSession();
  std::string address;
  if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) {
    address = env;
  } else if (auto fromSession = addressFromSession(session.get())) {
    address = *fromSession;
  }
  std::unique_ptr<DbusLink> bus = DbusLink::open(address);
  if (!bus) return nullptr;
  AtspiCalls probe(*bus);
  if (!probe.intProperty(kDesktopRef, kAccessibleInterface, "ChildCount").ok()) return nullptr;
  return std::unique_ptr<AtspiAccessibility>(new AtspiAccessibility(std::move(bus), std::move(session), std::move(hooks)));
}

int AtspiAccessibility::roundTrips() const { return bus_->roundTrips() + (session_ ? session_->roundTrips() : 0); }

bool AtspiAccessibility::isProcessTrusted() { return !bus_->isDead(kRegistryBusName); }

ax::Element AtspiAccessibility::systemWideElement() {
  return std::make_shared<AtspiElement>(AtspiElement::Kind::desktop, kDesktopRef, 0);
}

ax::Element AtspiAccessibility::wrap(const ObjectRef& ref) {
  return std::make_shared<AtspiElement>(AtspiElement::kindOf(ref), ref, 0);
}

std::optional<ObjectRef> AtspiAccessibility::applicationOf(std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  if (const auto it = applications_.find(pid); it != applications_.end()) return it->second;
  const auto apps = calls_.children(kDesktopRef);
  if (!apps.ok()) return std::nullopt;
  for (const ObjectRef& app : apps.value) {
    if (app.isNull() || app.bus.empty()) continue;
    if (bus_->pidOf(app.bus) == pid) {
      applications_[pid] = app;
      return app;
    }
  }
  return std::nullopt;
}

ax::Element AtspiAccessibility::applicationElement(std::int32_t pid) {
  if (auto app = applicationOf(pid)) return std::make_shared<AtspiElement>(AtspiElement::Kind::application, *app, pid);
  return std::make_shared<AtspiElement>(AtspiElement::Kind::application, ObjectRef{}, pid);
}

std::optional<std::u16string> AtspiAccessibility::applicationName(std::int32_t pid) {
  const auto app = applicationOf(pid);
  if (!app) return std::nullopt;
  const auto name = calls_.stringProperty(*app, kAccessibleInterface, "Name");
  if (!name.ok() || name.value.empty()) return std::nullopt;
  return fromUtf8(name.value);
}

Answer<std::string> AtspiAccessibility::roleNameOf(const AtspiElement& e) {
  if (e.roleName) return Answer<std::string>::of(*e.roleName);
  auto role = roleNameAt(e.ref);
  if (role.ok()) e.roleName = role.value;
  return role;
}

Answer<std::string> AtspiAccessibility::roleNameAt(const ObjectRef& ref) {
  const auto key = std::make_pair(ref.bus, ref.path);
  if (const auto it = roleNames_.find(key); it != roleNames_.end()) return Answer<std::string>::of(it->second);
  auto role = calls_.roleName(ref);
  if (role.ok()) roleNames_.emplace(key, role.value);
  return role;
}

Answer<ObjectRef> AtspiAccessibility::parentOf(const ObjectRef& ref) {
  const auto key = std::make_pair(ref.bus, ref.path);
  if (const auto it = parents_.find(key); it != parents_.end()) return Answer<ObjectRef>::of(it->second);
  auto up = calls_.parent(ref);
  if (up.ok()) parents_.emplace(key, up.value);
  return up;
}

Answer<bool> AtspiAccessibility::hasInterface(const AtspiElement& e, const char* interface) {
  if (!e.interfaces) {
    auto list = calls_.interfaces(e.ref);
    if (!list.ok()) return Answer<bool>::fail(list.error);
    e.interfaces = std::move(list.value);
  }
  return Answer<bool>::of(std::find(e.interfaces->begin(), e.interfaces->end(), interface) != e.interfaces->end());
}

ToolkitUnits AtspiAccessibility::unitsOf(const std::string& bus) {
  if (const auto it = units_.find(bus); it != units_.end()) return it->second;
  const auto name = calls_.stringProperty({bus, kRootPath}, kApplicationInterface, "ToolkitName");
  // Unknown toolkits get the protocol's own unit, characters.
  const ToolkitUnits units = name.ok() ? unitsForToolkit(name.value) : ToolkitUnits{};
  units_[bus] = units;
  return units;
}

Answer<AtspiAccessibility::TextState> AtspiAccessibility::textOf(const AtspiElement& e) {
  const ToolkitUnits units = unitsOf(e.ref.bus);
  auto all = calls_.text(e.ref, 0, -1);
  if (!all.ok()) return Answer<TextState>::fail(all.error);
  return Answer<TextState>::of({fromUtf8(all.value), units});
}

Answer<std::pair<std::int32_t, std::int32_t>> AtspiAccessibility::selectionOf(const AtspiElement& e) {
  using A = Answer<std::pair<std::int32_t, std::int32_t>>;
  const auto count = calls_.selectionCount(e.ref);
  if (!count.ok()) return A::fail(count.error);
  if (count.value > 0) {
    auto first = calls_.selection(e.ref, 0);
    if (first.ok() && first.value.first > first.value.second) std::swap(first.value.first, first.value.second);
    return first;
  }
  const auto caret = calls_.intProperty(e.ref, kTextInterface, "CaretOffset");
  if (!caret.ok()) return A::fail(caret.error);
  if (caret.value < 0) return A::fail(ax::kAXErrorNoValue);
  return A::of({caret.value, caret.value});
}

RangePayload AtspiAccessibility::toUtf16(const TextState& t, std::int64_t start, std::int64_t end) const {
  if (t.units.offsets == TextUnit::utf16Units) return {start, end - start};
  return utf16RangeOfCharacters(t.text, start, end);
}

std::pair<std::int64_t, std::int64_t> AtspiAccessibility::fromUtf16(const TextState& t, RangePayload range) const {
  if (t.units.offsets == TextUnit::utf16Units) return {range.location, range.location + range.length};
  const CharacterSpan span = characterSpanOfUtf16(t.text, range);
  return {span.start, span.end};
}

Answer<ObjectRef> AtspiAccessibility::focusedWindowOf(const ObjectRef& app) {
  const auto windows = calls_.children(app);
  if (!windows.ok()) return Answer<ObjectRef>::fail(windows.error);
  for (const ObjectRef& w : windows.value) {
    const auto s = calls_.states(w);
    if (s.ok() && s.value.has(AtspiState::active)) return Answer<ObjectRef>::of(w);
  }
  return Answer<ObjectRef>::fail(ax::kAXErrorNoValue);
}

Answer<AtspiAccessibility::FrontApplication> AtspiAccessibility::focusedApplication() {
  using A = Answer<FrontApplication>;
  if (hooks_.frontWindow) {
    // The window system decides where keys go. An application without an
    // accessible tree (xterm, Tk) in front is that application, with no
    // elements: never another application that happens to have an active
    // window behind it.
    const std::optional<SystemWindow> front = hooks_.frontWindow();
    if (!front || !front->pid) return A::fail(ax::kAXErrorNoValue);
    if (auto app = applicationOf(*front->pid)) return A::of({*app, *front->pid});
    return A::of({ObjectRef{}, *front->pid});
  }
  const auto apps = calls_.children(kDesktopRef);
  if (!apps.ok()) return A::fail(apps.error);
  for (const ObjectRef& app : apps.value) {
    if (app.isNull() || bus_->isDead(app.bus)) continue;
    if (focusedWindowOf(app).ok()) return A::of({app, 0});
  }
  return A::fail(ax::kAXErrorNoValue);
}

Answer<ObjectRef> AtspiAccessibility::focusedElementIn(const ObjectRef& root) {
  StateSet focused;
  focused.bits = 1ULL << static_cast<int>(AtspiState::focused);
  const auto matches = calls_.matchesWithStates(root, focused, 1);
  if (matches.ok()) {
    if (matches.value.empty() || matches.value.front().isNull()) return Answer<ObjectRef>::fail(ax::kAXErrorNoValue);
    return Answer<ObjectRef>::of(matches.value.front());
  }
  if (matches.error != ax::kAXErrorAttributeUnsupported) return Answer<ObjectRef>::fail(matches.error);
  // No Collection interface: a bounded breadth-first walk.
  std::vector<ObjectRef> queue{root};
  for (std::size_t i = 0; i < queue.size() && i < static_cast<std::size_t>(kFocusWalkLimit); ++i) {
    const auto s = calls_.states(queue[i]);
    if (!s.ok()) {
      if (bus_->isDead(root.bus)) break;
      continue;
    }
    if (i > 0 && s.value.has(AtspiState::focused)) return Answer<ObjectRef>::of(queue[i]);
    const auto kids = calls_.children(queue[i]);
    if (!kids.ok()) continue;
    for (const ObjectRef& k : kids.value) {
      if (!k.isNull()) queue.push_back(k);
    }
  }
  return Answer<ObjectRef>::fail(bus_->isDead(root.bus) ? ax::kAXErrorCannotComplete : ax::kAXErrorNoValue);
}

Answer<ObjectRef> AtspiAccessibility::windowOf(const AtspiElement& e) {
  ObjectRef at = e.ref;
  for (int hop = 0; hop < kWindowClimbLimit; ++hop) {
    if (at.isNull() || AtspiElement::kindOf(at) != AtspiElement::Kind::object) break;
    const auto role = hop == 0 ? roleNameOf(e) : roleNameAt(at);
    if (!role.ok()) return Answer<ObjectRef>::fail(hop == 0 ? role.error : ax::kAXErrorNoValue);
    if (isWindowRole(role.value)) return Answer<ObjectRef>::of(at);
    const auto up = parentOf(at);
    if (!up.ok()) return Answer<ObjectRef>::fail(hop == 0 ? up.error : ax::kAXErrorNoValue);
    at = up.value;
  }
  return Answer<ObjectRef>::fail(ax::kAXErrorNoValue);
}

Answer<bool> AtspiAccessibility::bridgeEnabled() {
  if (!session_) return Answer<bool>::fail(ax::kAXErrorCannotComplete);
  CallResult r = session_->getProperty(kA11yBusName, kA11yBusPath, kA11yStatusInterface, "IsEnabled");
  if (!r.ok()) return Answer<bool>::fail(r.error);
  auto v = MessageReader(r.reply.get()).variant();
  const auto on = v ? v->boolean() : std::nullopt;
  return on ? Answer<bool>::of(*on) : Answer<bool>::fail(ax::kAXErrorFailure);
}

AXError AtspiAccessibility::setBridgeEnabled(bool on) {
  if (!session_) return ax::kAXErrorCannotComplete;
  Message m = makeCall(kA11yBusName, kA11yBusPath, DBUS_INTERFACE_PROPERTIES, "Set");
  MessageWriter w(m.get());
  w.str(kA11yStatusInterface).str("IsEnabled").variantBoolean(on);
  if (!w.ok()) return ax::kAXErrorFailure;
  return session_->call(std::move(m)).error;
}

AXError AtspiAccessibility::copyAttributeValue(const ax::Element& element, std::string_view attribute,
                                               std::optional<Value>& out) {
  out.reset();
  const AtspiElement* e = atspiElement(element);
  if (!e) {
    if (const WindowSystemElement* w = windowSystemElement(element)) return windowSystemAttribute(*w, attribute, out);
    return ax::kAXErrorInvalidUIElement;
  }
  switch (e->kind) {
    case AtspiElement::Kind::desktop: return desktopAttribute(attribute, out);
    case AtspiElement::Kind::application: return applicationAttribute(*e, attribute, out);
    case AtspiElement::Kind::object: return objectAttribute(*e, attribute, out);
  }
  return ax::kAXErrorFailure;
}

AXError AtspiAccessibility::desktopAttribute(std::string_view attribute, std::optional<Value>& out) {
  if (attribute == "AXRole") return out = Value::makeString(u"AXSystemWide"), ax::kAXErrorSuccess;
  if (attribute == "AXFocusedApplication") {
    const auto app = focusedApplication();
    if (!app.ok()) return app.error;
    return out = Value::makeElement(std::make_shared<AtspiElement>(AtspiElement::Kind::application, app.value.ref,
                                                                   app.value.pid)),
           ax::kAXErrorSuccess;
  }
  if (attribute == "AXFocusedUIElement") {
    const auto app = focusedApplication();
    if (!app.ok()) return app.error;
    if (app.value.ref.bus.empty()) return ax::kAXErrorNoValue;
    const auto focused = focusedElementIn(app.value.ref);
    if (!focused.ok()) return focused.error;
    return out = Value::makeElement(wrap(focused.value)), ax::kAXErrorSuccess;
  }
  return ax::kAXErrorAttributeUnsupported;
}

AXError AtspiAccessibility::applicationAttribute(const AtspiElement& app, std::string_view attribute,
                                                 std::optional<Value>& out) {
  if (attribute == "AXManualAccessibility") {
    return put<bool>(bridgeEnabled(), out, [](const bool& on) { return Value::makeBoolean(on); });
  }
  if (app.ref.bus.empty()) {
    // Not on the bus: only its window, from the window system, is known.
    if (attribute != "AXFocusedWindow" || !hooks_.windowOfProcess || app.pid <= 0) {
      return ax::kAXErrorInvalidUIElement;
    }
    const std::optional<SystemWindow> window = hooks_.windowOfProcess(app.pid);
    if (!window) return ax::kAXErrorNoValue;
    return out = Value::makeElement(std::make_shared<WindowSystemElement>(*window)), ax::kAXErrorSuccess;
  }
  if (attribute == "AXFocusedWindow") {
    const auto w = focusedWindowOf(app.ref);
    if (!w.ok()) return w.error;
    return out = Value::makeElement(wrap(w.value)), ax::kAXErrorSuccess;
  }
  return objectAttribute(app, attribute, out);
}

AXError AtspiAccessibility::objectAttribute(const AtspiElement& e, std::string_view attribute,
                                            std::optional<Value>& out) {
  const ObjectRef& ref = e.ref;
  if (attribute == "AXRole" || attribute == "AXSubrole") {
    const auto role = roleNameOf(e);
    if (!role.ok()) return role.error;
    StateSet states;
    if (roleDependsOnLines(role.value)) {
      // Only the text roles depend on their states: one more call for those.
      const auto s = calls_.states(ref);
      if (!s.ok()) return s.error;
      states = s.value;
    }
    const MappedRole mapped = mapRole(role.value, states);
    if (attribute == "AXRole") return out = Value::makeString(text::fromAscii(mapped.role)), ax::kAXErrorSuccess;
    if (!mapped.subrole) return ax::kAXErrorNoValue;
    return out = Value::makeString(text::fromAscii(*mapped.subrole)), ax::kAXErrorSuccess;
  }
  if (attribute == "AXRoleDescription") return put<std::string>(calls_.localizedRoleName(ref), out, stringValue);
  if (attribute == "AXTitle") {
    return put<std::string>(calls_.stringProperty(ref, kAccessibleInterface, "Name"), out, stringValue);
  }
  if (attribute == "AXDescription") {
    return put<std::string>(calls_.stringProperty(ref, kAccessibleInterface, "Description"), out, stringValue);
  }
  if (attribute == "AXHelp") {
    const auto help = calls_.stringProperty(ref, kAccessibleInterface, "HelpText");
    if (help.error == ax::kAXErrorFailure) return ax::kAXErrorAttributeUnsupported;
    if (help.ok() && help.value.empty()) return ax::kAXErrorNoValue;
    return put<std::string>(help, out, stringValue);
  }
  if (attribute == "AXIdentifier") {
    const auto id = calls_.stringProperty(ref, kAccessibleInterface, "AccessibleId");
    if (id.ok() && !id.value.empty()) return out = stringValue(id.value), ax::kAXErrorSuccess;
    if (id.error == ax::kAXErrorInvalidUIElement || id.error == ax::kAXErrorCannotComplete) return id.error;
    const auto attrs = calls_.attributes(ref);
    if (!attrs.ok()) return attrs.error == ax::kAXErrorAttributeUnsupported ? ax::kAXErrorNoValue : attrs.error;
    const auto it = attrs.value.find("id");
    if (it == attrs.value.end() || it->second.empty()) return ax::kAXErrorNoValue;
    return out = stringValue(it->second), ax::kAXErrorSuccess;
  }
  if (attribute == "AXEditable" || attribute == "AXFocused") {
    const auto s = calls_.states(ref);
    if (!s.ok()) return s.error;
    const AtspiState which = attribute == "AXEditable" ? AtspiState::editable : AtspiState::focused;
    return out = Value::makeBoolean(s.value.has(which)), ax::kAXErrorSuccess;
  }
  if (attribute == "AXParent") {
    // The tree ends at the application, as ancestors are read by callers:
    // the desktop above it is no element of the application's.
    if (e.kind == AtspiElement::Kind::application) return ax::kAXErrorNoValue;
    const auto up = parentOf(ref);
    if (!up.ok()) return up.error;
    if (up.value.isNull() || AtspiElement::kindOf(up.value) == AtspiElement::Kind::desktop) return ax::kAXErrorNoValue;
    return out = Value::makeElement(wrap(up.value)), ax::kAXErrorSuccess;
  }
  if (attribute == "AXChildren" || (attribute == "AXWindows" && e.kind == AtspiElement::Kind::application)) {
    const auto kids = calls_.children(ref);
    if (!kids.ok()) return kids.error;
    std::vector<Value> members;
    for (const ObjectRef& k : kids.value) {
      if (!k.isNull()) members.push_back(Value::makeElement(wrap(k)));
    }
    return out = Value::makeArray(std::move(members)), ax::kAXErrorSuccess;
  }
  if (attribute == "AXWindow") {
    const auto w = windowOf(e);
    if (!w.ok()) return w.error;
    return out = Value::makeElement(wrap(w.value)), ax::kAXErrorSuccess;
  }
  if (attribute == "AXFocusedUIElement") {
    const auto focused = focusedElementIn(ref);
    if (!focused.ok()) return focused.error;
    return out = Value::makeElement(wrap(focused.value)), ax::kAXErrorSuccess;
  }
  if (attribute == "AXValue" || attribute == "AXSelectedTextRange" || attribute == "AXSelectedText" ||
      attribute == "AXNumberOfCharacters") {
    return textAttribute(e, attribute, out);
  }
  return ax::kAXErrorAttributeUnsupported;
}

AXError AtspiAccessibility::textAttribute(const AtspiElement& e, std::string_view attribute,
                                          std::optional<Value>& out) {
  // An accessible without the Text interface has no text value.
  const auto noText = [](AXError error) {
    return error == ax::kAXErrorAttributeUnsupported ? ax::kAXErrorNoValue : error;
  };
  auto t = textOf(e);
  if (!t.ok()) return noText(t.error);
  if (attribute == "AXValue") return out = Value::makeString(std::move(t.value.text)), ax::kAXErrorSuccess;
  if (attribute == "AXNumberOfCharacters") {
    return out = Value::makeNumber(static_cast<double>(t.value.text.size())), ax::kAXErrorSuccess;
  }
  const auto sel = selectionOf(e);
  if (!sel.ok()) return noText(sel.error);
  const RangePayload range = toUtf16(t.value, sel.value.first, sel.value.second);
  if (attribute == "AXSelectedTextRange") return out = Value::makeRange(range), ax::kAXErrorSuccess;
  const auto size = static_cast<std::int64_t>(t.value.text.size());
  const std::int64_t from = std::clamp<std::int64_t>(range.location, 0, size);
  const std::int64_t to = std::clamp<std::int64_t>(range.location + range.length, from, size);
  out = Value::makeString(t.value.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  return ax::kAXErrorSuccess;
}

AXError AtspiAccessibility::isAttributeSettable(const ax::Element& element, std::string_view attribute,
                                                bool& settable) {
  const AtspiElement* e = atspiElement(element);
  if (!e) return ax::kAXErrorInvalidUIElement;
  if (e->kind == AtspiElement::Kind::application && attribute == "AXManualAccessibility") {
    settable = session_ != nullptr;
    return ax::kAXErrorSuccess;
  }
  if (e->ref.bus.empty()) return ax::kAXErrorInvalidUIElement;
  if (e->kind == AtspiElement::Kind::desktop) {
    settable = false;
    return ax::kAXErrorSuccess;
  }
  if (attribute == "AXValue" || attribute == "AXSelectedText") {
    const auto editable = hasInterface(*e, kEditableTextInterface);
    if (!editable.ok()) return editable.error;
    settable = false;
    if (!editable.value) return ax::kAXErrorSuccess;
    const auto s = calls_.states(e->ref);
    if (!s.ok()) return s.error;
    settable = s.value.has(AtspiState::editable);
    return ax::kAXErrorSuccess;
  }
  if (attribute == "AXSelectedTextRange") {
    const auto text = hasInterface(*e, kTextInterface);
    if (!text.ok()) return text.error;
    settable = text.value;
    return ax::kAXErrorSuccess;
  }
  settable = false;
  return ax::kAXErrorSuccess;
}

AXError AtspiAccessibility::setAttributeValue(const ax::Element& element, std::string_view attribute,
                                              const Value& value) {
  const AtspiElement* e = atspiElement(element);
  if (!e) return ax::kAXErrorInvalidUIElement;
  if (e->kind == AtspiElement::Kind::application && attribute == "AXManualAccessibility") {
    if (value.kind == Value::Kind::boolean) return setBridgeEnabled(value.boolean);
    if (value.kind == Value::Kind::number) return setBridgeEnabled(value.number != 0);
    return ax::kAXErrorIllegalArgument;
  }
  if (e->ref.bus.empty()) return ax::kAXErrorInvalidUIElement;
  if (e->kind == AtspiElement::Kind::desktop) return ax::kAXErrorAttributeUnsupported;
  if (attribute == "AXValue") {
    if (value.kind != Value::Kind::string) return ax::kAXErrorIllegalArgument;
    const auto utf8 = text::utf16ToUtf8(value.text());
    if (!utf8) return ax::kAXErrorIllegalArgument;
    return calls_.setTextContents(e->ref, *utf8);
  }
  if (attribute == "AXSelectedText") return writeSelectedText(*e, value);
  if (attribute == "AXSelectedTextRange") return writeSelectedRange(*e, value);
  return ax::kAXErrorAttributeUnsupported;
}

AXError AtspiAccessibility::writeSelectedText(const AtspiElement& e, const Value& value) {
  if (value.kind != Value::Kind::string) return ax::kAXErrorIllegalArgument;
  const auto utf8 = text::utf16ToUtf8(value.text());
  if (!utf8) return ax::kAXErrorIllegalArgument;
  const auto sel = selectionOf(e);
  if (!sel.ok()) return sel.error;
  const auto [start, end] = sel.value;
  if (end > start) {
    if (const AXError deleted = calls_.deleteText(e.ref, start, end); deleted != ax::kAXErrorSuccess) return deleted;
  }
  if (utf8->empty()) return ax::kAXErrorSuccess;
  std::int64_t length = 0;
  switch (unitsOf(e.ref.bus).insertLength) {
    case TextUnit::utf8Bytes: length = static_cast<std::int64_t>(utf8->size()); break;
    case TextUnit::utf16Units: length = static_cast<std::int64_t>(value.text().size()); break;
    case TextUnit::codePoints: length = characterCount(value.text()); break;
  }
  if (length > std::numeric_limits<std::int32_t>::max()) return ax::kAXErrorIllegalArgument;
  return calls_.insertText(e.ref, start, *utf8, static_cast<std::int32_t>(length));
}

AXError AtspiAccessibility::writeSelectedRange(const AtspiElement& e, const Value& value) {
  if (value.kind != Value::Kind::rangeValue || value.axValueType != ax::kAXValueTypeCFRange || !value.rangeExtractable) {
    return ax::kAXErrorIllegalArgument;
  }
  if (value.range.location < 0 || value.range.length < 0) return ax::kAXErrorIllegalArgument;
  const auto t = textOf(e);
  if (!t.ok()) return t.error;
  const auto [start64, end64] = fromUtf16(t.value, value.range);
  const std::int32_t start = clampToInt32(start64);
  const std::int32_t end = clampToInt32(end64);
  if (start == end) return calls_.setCaretOffset(e.ref, start);
  const auto count = calls_.selectionCount(e.ref);
  if (count.ok() && count.value > 0) return calls_.setSelection(e.ref, 0, start, end);
  return calls_.addSelection(e.ref, start, end);
}

AXError AtspiAccessibility::copyParameterizedAttributeNames(const ax::Element& element, std::optional<Value>& out) {
  out.reset();
  const AtspiElement* e = atspiElement(element);
  if (!e) return ax::kAXErrorInvalidUIElement;
  std::vector<Value> names;
  if (e->kind != AtspiElement::Kind::desktop && !e->ref.bus.empty()) {
    const auto text = hasInterface(*e, kTextInterface);
    if (!text.ok()) return text.error;
    if (text.value) names.push_back(Value::makeString(u"AXAttributedStringForRange"));
  }
  out = Value::makeArray(std::move(names));
  return ax::kAXErrorSuccess;
}

AXError AtspiAccessibility::copyParameterizedAttributeValue(const ax::Element& element, std::string_view attribute,
                                                            const Value& parameter, std::optional<Value>& out) {
  out.reset();
  const AtspiElement* e = atspiElement(element);
  if (!e) return ax::kAXErrorInvalidUIElement;
  if (attribute != "AXAttributedStringForRange" || e->kind == AtspiElement::Kind::desktop) {
    return ax::kAXErrorAttributeUnsupported;
  }
  if (e->ref.bus.empty()) return ax::kAXErrorInvalidUIElement;
  if (parameter.kind != Value::Kind::rangeValue || parameter.axValueType != ax::kAXValueTypeCFRange ||
      !parameter.rangeExtractable) {
    return ax::kAXErrorIllegalArgument;
  }
  const RangePayload r = parameter.range;
  const auto t = textOf(*e);
  if (!t.ok()) return t.error == ax::kAXErrorAttributeUnsupported ? ax::kAXErrorNoValue : t.error;
  const auto size = static_cast<std::int64_t>(t.value.text.size());
  if (r.location < 0 || r.length < 0 || r.location > size || r.length > size - r.location) {
    return ax::kAXErrorIllegalArgument;
  }
  out = Value::makeAttributedString(
      t.value.text.substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length)));
  return ax::kAXErrorSuccess;
}

AXError AtspiAccessibility::getPid(const ax::Element& element, std::int32_t& pid) {
  if (const WindowSystemElement* w = windowSystemElement(element)) {
    if (!w->window.pid) return ax::kAXErrorInvalidUIElement;
    pid = *w->window.pid;
    return ax::kAXErrorSuccess;
  }
  const AtspiElement* e = atspiElement(element);
  if (!e) return ax::kAXErrorInvalidUIElement;
  if (e->pid > 0) {
    pid = e->pid;
    return ax::kAXErrorSuccess;
  }
  if (e->ref.bus.empty()) return ax::kAXErrorInvalidUIElement;
  const auto found = bus_->pidOf(e->ref.bus);
  if (!found) return ax::kAXErrorInvalidUIElement;
  pid = *found;
  return ax::kAXErrorSuccess;
}

std::optional<Value> AtspiAccessibility::createRangeValue(RangePayload range) { return Value::makeRange(range); }

const WindowNumberAccessor* AtspiAccessibility::lookupWindowNumberAccessor() { return this; }

AXError AtspiAccessibility::windowNumber(const ax::Element& element, std::uint32_t* out) const {
  if (const WindowSystemElement* w = windowSystemElement(element)) {
    if (out) *out = w->window.id;
    return ax::kAXErrorSuccess;
  }
  if (!hooks_.windowIdFor) return ax::kAXErrorCannotComplete;
  // The accessor interface is const; the calls only touch the connection.
  auto& self = const_cast<AtspiAccessibility&>(*this);
  const AtspiElement* e = atspiElement(element);
  if (!e || e->ref.bus.empty()) return ax::kAXErrorInvalidUIElement;
  WindowHint hint;
  if (const AXError error = self.getPid(element, hint.pid); error != ax::kAXErrorSuccess) return error;
  const auto name = self.calls_.stringProperty(e->ref, kAccessibleInterface, "Name");
  if (!name.ok()) return name.error;
  hint.title = name.value;
  if (const auto box = self.calls_.extents(e->ref); box.ok()) hint.extents = box.value;
  const auto id = hooks_.windowIdFor(hint);
  if (!id) return ax::kAXErrorFailure;
  if (out) *out = *id;
  return ax::kAXErrorSuccess;
}

}  // namespace caretaker::platform::linux_desktop
