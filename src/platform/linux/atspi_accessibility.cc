#include "platform/linux/atspi_accessibility.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include "platform/linux/atspi_focus_walk.h"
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
// How many focused accessibles a Collection query may answer (a browser
// marks its documents focused along with the field).
constexpr std::int32_t kFocusMatchLimit = 8;
// How long an answer that a toolkit gives only a moment later (a selection
// written from outside, facts it fetches on first demand) is waited for,
// and how often it is asked for meanwhile.
constexpr int kSettleMs = 150;
constexpr int kSettlePollMs = 10;
// AXWindow climbs at most this many parents.
constexpr int kWindowClimbLimit = 64;

const ObjectRef kDesktopRef{kRegistryBusName, kRootPath};

std::u16string fromUtf8(const std::string& s) {
  if (auto u = text::utf8ToUtf16(s)) return std::move(*u);
  return text::utf8ToUtf16Lossy(s);
}

Value stringValue(const std::string& s) { return Value::makeString(fromUtf8(s)); }

template <class T>
AXError put(const Answer<T>& a, std::optional<Value>& out, Value (*make)(const T&)) {
  if (!a.ok()) return a.error;
  out = make(a.value);
  return ax::kAXErrorSuccess;
}

// The answer kept in `memo` for `key`, else `read()`'s, kept when it is one.
template <class K, class T, class Read>
Answer<T> remembered(std::map<K, T>& memo, const K& key, Read read) {
  if (const auto it = memo.find(key); it != memo.end()) return Answer<T>::of(it->second);
  Answer<T> fresh = read();
  if (fresh.ok()) memo.emplace(key, fresh.value);
  return fresh;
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

std::unique_ptr<AtspiAccessibility> AtspiAccessibility::connect(WindowSystemHooks hooks, bool readsFocus) {
  // The session bus only when the address must be asked there: most runs
  // never need it otherwise.
  std::unique_ptr<DbusLink> session;
  std::string address;
  if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) address = env;
  if (address.empty()) {
    session = DbusLink::openSession(makeCall(kA11yBusName, kA11yBusPath, kA11yBusInterface, "GetAddress"));
    if (auto fromSession = addressFromSession(session.get())) address = *fromSession;
    // Its answer comes while the accessibility bus is being connected.
    if (session && readsFocus) {
      session->prefetch(DbusLink::propertyRequest(kA11yBusName, kA11yBusPath, kA11yStatusInterface, "IsEnabled"));
    }
  }
  std::unique_ptr<DbusLink> bus =
      DbusLink::open(address, makeCall(kDesktopRef.bus, kDesktopRef.path, kAccessibleInterface, "GetChildren"));
  if (!bus) return nullptr;
  // The registry must answer; what it answers (the applications) is the
  // first thing a focus lookup wants.
  AtspiCalls probe(*bus);
  auto applications = probe.children(kDesktopRef);
  if (!applications.ok()) return nullptr;
  std::unique_ptr<AtspiAccessibility> connected(
      new AtspiAccessibility(std::move(bus), std::move(session), std::move(hooks)));
  connected->sessionTried_ = connected->session_ != nullptr;
  connected->moment_.children.emplace(ObjectKey{kDesktopRef.bus, kDesktopRef.path}, std::move(applications.value));
  return connected;
}

DbusLink* AtspiAccessibility::session() {
  if (!sessionTried_) {
    sessionTried_ = true;
    session_ = DbusLink::openSession();
  }
  return session_.get();
}

int AtspiAccessibility::roundTrips() const { return bus_->roundTrips() + (session_ ? session_->roundTrips() : 0); }

bool AtspiAccessibility::isProcessTrusted() { return !bus_->isDead(kRegistryBusName); }

ax::Element AtspiAccessibility::systemWideElement() {
  // A focus lookup attempt starts here, and finds the focus anew (the
  // first one in the moment the run started in).
  if (lookupStarted_) forgetMomentReads();
  lookupStarted_ = true;
  return std::make_shared<AtspiElement>(AtspiElement::Kind::desktop, kDesktopRef, 0);
}

ax::Element AtspiAccessibility::wrap(const ObjectRef& ref) {
  return std::make_shared<AtspiElement>(AtspiElement::kindOf(ref), ref, 0);
}

std::optional<ObjectRef> AtspiAccessibility::applicationOf(std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  if (const auto it = applications_.find(pid); it != applications_.end()) return it->second;
  const auto apps = childrenOf(kDesktopRef);
  if (!apps.ok()) return std::nullopt;
  // The registry lists the applications in the order they joined, and the
  // ones that run in the background of a session (portals, daemons) join
  // first: the window in front is more likely one of the later ones. Each
  // asked costs a round trip.
  for (auto it = apps.value.rbegin(); it != apps.value.rend(); ++it) {
    const ObjectRef& app = *it;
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
  const auto name = stringOf(*app, kAccessibleInterface, "Name");
  if (!name.ok() || name.value.empty()) return std::nullopt;
  return fromUtf8(name.value);
}

void AtspiAccessibility::forgetMomentReads() {
  moment_ = MomentReads{};
  bus_->dropPrefetched();
  if (session_) session_->dropPrefetched();
  if (hooks_.forgetMoment) hooks_.forgetMoment();
}

void AtspiAccessibility::prepareToDescribe(const ax::Element& element) {
  const AtspiElement* e = atspiElement(element);
  if (!e || e->kind != AtspiElement::Kind::object) return;
  const ObjectRef& ref = e->ref;
  const ObjectKey object{ref.bus, ref.path};
  const ObjectFacts& facts = factsOf(ref);
  if (!facts.role && AtspiElement::kindOf(ref) != AtspiElement::Kind::application) {
    calls_.askAhead(ref, kAccessibleInterface, "GetRole");
  }
  if (getAllDue(ref)) calls_.askAheadAllProperties(ref, kAccessibleInterface);
  if (!moment_.states.count(object)) calls_.askAhead(ref, kAccessibleInterface, "GetState");
  if (!facts.roleName) calls_.askAhead(ref, kAccessibleInterface, "GetLocalizedRoleName");
  // The identifier is looked for in the attributes wherever the toolkit may
  // have one and the properties do not give it (most fields).
  if (!facts.identifier && !moment_.attributes.count(object) && !rulesOf(ref.bus).noIdentifier) {
    calls_.askAhead(ref, kAccessibleInterface, "GetAttributes");
  }
  // The window's title, where the climb to the window is already known.
  if (const auto window = knownWindowOf(ref); window && getAllDue(*window)) {
    calls_.askAheadAllProperties(*window, kAccessibleInterface);
  }
  if (!facts.interfaces) {
    calls_.askAhead(ref, kAccessibleInterface, "GetInterfaces");
    // Whether the text may be asked ahead depends on the role and the
    // interfaces; the description waits for both first anyway.
    if (!roleOf(ref).ok() || !hasInterface(ref, kTextInterface).ok()) return;
  }
  // A password field's text and selection are never asked, not even ahead.
  const auto& list = *facts.interfaces;
  const bool text = std::find(list.begin(), list.end(), kTextInterface) != list.end();
  if (!text || !facts.role || isSecureRole(*facts.role)) return;
  // Every text read starts with the whole text (readFieldText); the
  // selection with the count of selections, and the caret where there is none.
  if (!moment_.texts.count(object)) calls_.askAheadText(ref, 0, wholeTextEnd(rulesOf(ref.bus)));
  if (!moment_.selections.count(object)) {
    calls_.askAhead(ref, kTextInterface, "GetNSelections");
    calls_.askAheadProperty(ref, kTextInterface, "CaretOffset");
  }
}

std::optional<ObjectRef> AtspiAccessibility::knownWindowOf(const ObjectRef& ref) {
  ObjectRef at = ref;
  for (int hop = 0; hop < kWindowClimbLimit; ++hop) {
    if (at.isNull() || AtspiElement::kindOf(at) != AtspiElement::Kind::object) return std::nullopt;
    const ObjectFacts& facts = factsOf(at);
    if (!facts.role) return std::nullopt;
    if (isWindowRole(*facts.role)) return at;
    if (!facts.parent) return std::nullopt;
    at = *facts.parent;
  }
  return std::nullopt;
}

Answer<StateSet> AtspiAccessibility::statesOf(const ObjectRef& ref) {
  return remembered(moment_.states, ObjectKey{ref.bus, ref.path}, [&] { return calls_.states(ref); });
}

bool AtspiAccessibility::getAllDue(const ObjectRef& ref) {
  return !ref.bus.empty() && !ref.isNull() && !noGetAll_.count(ref.bus) && rulesOf(ref.bus).answersGetAll &&
         !moment_.allAsked.count(ObjectKey{ref.bus, ref.path});
}

void AtspiAccessibility::askAll(const ObjectRef& ref) {
  const ObjectKey object{ref.bus, ref.path};
  if (!getAllDue(ref)) return;
  moment_.allAsked.insert(object);
  // A description wants several of them, and the climb to the window the
  // parent: one call brings them all.
  auto all = calls_.allProperties(ref, kAccessibleInterface);
  if (!all.ok()) {
    if (all.error == ax::kAXErrorAttributeUnsupported || all.error == ax::kAXErrorFailure) noGetAll_.insert(ref.bus);
    return;
  }
  for (auto& [name, text] : all.value.strings) {
    moment_.strings.emplace(std::make_pair(object, std::string(kAccessibleInterface) + "." + name), text);
  }
  // A property the answer lacks is one the object does not have (GTK 3
  // has no help text); asked alone, it would answer an error.
  ObjectFacts& facts = factsOf(ref);
  for (const char* name : {"Name", "Description", "HelpText", "AccessibleId"}) {
    if (!all.value.strings.count(name)) {
      facts.missing.emplace(std::string(kAccessibleInterface) + "." + name, ax::kAXErrorFailure);
    }
  }
  if (all.value.parent && !facts.parent) facts.parent = *all.value.parent;
}

Answer<std::string> AtspiAccessibility::stringOf(const ObjectRef& ref, const char* interface, const char* property) {
  const ObjectKey object{ref.bus, ref.path};
  const auto key = std::make_pair(object, std::string(interface) + "." + property);
  if (interface == std::string_view(kAccessibleInterface)) askAll(ref);
  // What the answer lacked is asked alone, and answers as it always did;
  // a property the object does not have stays missing for the run.
  ObjectFacts& facts = factsOf(ref);
  if (const auto it = facts.missing.find(key.second); it != facts.missing.end()) {
    return Answer<std::string>::fail(it->second);
  }
  if (interface == std::string_view(kAccessibleInterface) && std::string_view(property) == "HelpText" &&
      rulesOf(ref.bus).noHelpText) {
    // What asking would answer on every accessible of the toolkit.
    return Answer<std::string>::fail(ax::kAXErrorAttributeUnsupported);
  }
  auto answer = remembered(moment_.strings, key, [&] { return calls_.stringProperty(ref, interface, property); });
  if (answer.error == ax::kAXErrorFailure || answer.error == ax::kAXErrorAttributeUnsupported) {
    facts.missing.emplace(key.second, answer.error);
  }
  return answer;
}

Answer<std::vector<ObjectRef>> AtspiAccessibility::childrenOf(const ObjectRef& ref) {
  return remembered(moment_.children, ObjectKey{ref.bus, ref.path}, [&] { return calls_.children(ref); });
}

Answer<std::map<std::string, std::string>> AtspiAccessibility::attributesOf(const ObjectRef& ref) {
  return remembered(moment_.attributes, ObjectKey{ref.bus, ref.path}, [&] { return calls_.attributes(ref); });
}

Answer<ScreenRect> AtspiAccessibility::extentsOf(const ObjectRef& ref) {
  return remembered(moment_.extents, ObjectKey{ref.bus, ref.path}, [&] { return calls_.extents(ref); });
}

Answer<std::string> AtspiAccessibility::roleNameOf(const ObjectRef& ref) {
  ObjectFacts& facts = factsOf(ref);
  if (facts.roleName) return Answer<std::string>::of(*facts.roleName);
  auto name = calls_.localizedRoleName(ref);
  if (name.ok()) facts.roleName = name.value;
  return name;
}

Answer<AtspiAccessibility::RawSelection> AtspiAccessibility::selectionNow(const ObjectRef& ref) {
  return remembered(moment_.selections, ObjectKey{ref.bus, ref.path}, [&] { return rawSelectionOf(ref); });
}

AtspiAccessibility::ObjectFacts& AtspiAccessibility::factsOf(const ObjectRef& ref) {
  return facts_[std::make_pair(ref.bus, ref.path)];
}

Answer<bool> AtspiAccessibility::hasInterface(const ObjectRef& ref, const char* interface) {
  ObjectFacts& facts = factsOf(ref);
  if (!facts.interfaces) {
    auto list = calls_.interfaces(ref);
    if (!list.ok()) return Answer<bool>::fail(list.error);
    facts.interfaces = std::move(list.value);
  }
  const auto& list = *facts.interfaces;
  return Answer<bool>::of(std::find(list.begin(), list.end(), interface) != list.end());
}

AXError AtspiAccessibility::requireInterface(const ObjectRef& ref, const char* interface) {
  const auto has = hasInterface(ref, interface);
  if (!has.ok()) return has.error;
  return has.value ? ax::kAXErrorSuccess : ax::kAXErrorAttributeUnsupported;
}

Answer<RoleAnswer> AtspiAccessibility::roleOf(const ObjectRef& ref) {
  ObjectFacts& facts = factsOf(ref);
  if (facts.role) return Answer<RoleAnswer>::of(*facts.role);
  RoleAnswer role;
  if (AtspiElement::kindOf(ref) == AtspiElement::Kind::application) {
    // An application's root is the application accessible, on every toolkit.
    role.number = kRoleApplication;
    facts.role = role;
    return Answer<RoleAnswer>::of(std::move(role));
  }
  // Whoever asks an accessible's role wants its properties next (a
  // description, a signature, the climb to the window): both questions go
  // out before either answer is waited for.
  if (getAllDue(ref)) calls_.askAheadAllProperties(ref, kAccessibleInterface);
  const auto number = calls_.role(ref);
  if (number.ok()) {
    role.number = number.value;
  } else if (number.error == ax::kAXErrorAttributeUnsupported) {
    auto name = calls_.roleName(ref);
    if (!name.ok()) return Answer<RoleAnswer>::fail(name.error);
    role.name = std::move(name.value);
  } else {
    return Answer<RoleAnswer>::fail(number.error);
  }
  facts.role = role;
  return Answer<RoleAnswer>::of(std::move(role));
}

Answer<ObjectRef> AtspiAccessibility::parentOf(const ObjectRef& ref) {
  ObjectFacts& facts = factsOf(ref);
  if (facts.parent) return Answer<ObjectRef>::of(*facts.parent);
  askAll(ref);
  if (facts.parent) return Answer<ObjectRef>::of(*facts.parent);
  auto up = calls_.parent(ref);
  if (up.ok()) facts.parent = up.value;
  return up;
}

bool AtspiAccessibility::isSecure(const ObjectRef& ref) {
  const auto role = roleOf(ref);
  return !role.ok() || isSecureRole(role.value);
}

const ToolkitTextRules& AtspiAccessibility::rulesOf(const std::string& bus) {
  if (const auto it = rules_.find(bus); it != rules_.end()) return it->second;
  const ObjectRef app{bus, kRootPath};
  ToolkitTextRules rules;
  // Unknown toolkits get rules decided from each text (see ToolkitTextRules).
  // (Each asked alone: GTK's answer to a GetAll of this interface lacks them.
  // The version is wanted for GTK and Qt, the usual toolkits: it is asked
  // along with the name rather than after it.)
  calls_.askAheadProperty(app, kApplicationInterface, "Version");
  if (const auto name = calls_.stringProperty(app, kApplicationInterface, "ToolkitName"); name.ok()) {
    std::string version;
    if (textRulesDependOnVersion(name.value)) {
      if (auto v = calls_.stringProperty(app, kApplicationInterface, "Version"); v.ok()) version = std::move(v.value);
    }
    rules = textRulesFor(name.value, version);
  }
  return rules_[bus] = rules;
}

Answer<FieldText> AtspiAccessibility::fieldTextOf(const ObjectRef& ref) {
  const ObjectKey key{ref.bus, ref.path};
  if (const auto it = moment_.texts.find(key); it != moment_.texts.end()) return Answer<FieldText>::of(it->second);
  if (const AXError has = requireInterface(ref, kTextInterface); has != ax::kAXErrorSuccess) {
    return Answer<FieldText>::fail(has);
  }
  if (isSecure(ref)) return Answer<FieldText>::fail(ax::kAXErrorNoValue);
  const ToolkitTextRules& rules = rulesOf(ref.bus);
  auto field = readFieldText(ref, rules);
  if (field.error == ax::kAXErrorCannotComplete && rules.firstAnswersEmpty && !bus_->isDead(ref.bus)) {
    settle([&] {
      field = readFieldText(ref, rules);
      return field.error != ax::kAXErrorCannotComplete || bus_->isDead(ref.bus);
    });
  }
  if (field.ok()) moment_.texts.emplace(key, field.value);
  return field;
}

std::int32_t AtspiAccessibility::wholeTextEnd(const ToolkitTextRules& rules) {
  return rules.wholeTextByLargestEnd ? std::numeric_limits<std::int32_t>::max() : -1;
}

Answer<FieldText> AtspiAccessibility::readFieldText(const ObjectRef& ref, const ToolkitTextRules& rules) {
  auto all = calls_.text(ref, 0, wholeTextEnd(rules));
  if (!all.ok()) return Answer<FieldText>::fail(all.error);
  std::u16string exposed = fromUtf8(all.value);
  // The count is asked wherever the text alone could mislead: an empty
  // answer (GTK 4 answers "" to GetText(0, -1) for entries), a toolkit not
  // measured, characters where code points and UTF-16 units part ways, and
  // a toolkit whose count is known to lag behind its text.
  std::optional<std::int64_t> count;
  if (exposed.empty() || !rules.measured || rules.astralFillers || hasAstral(exposed)) {
    const auto n = calls_.intProperty(ref, kTextInterface, "CharacterCount");
    if (!n.ok()) return Answer<FieldText>::fail(n.error);
    count = n.value;
    if (exposed.empty() && n.value > 0) {
      auto counted = calls_.text(ref, 0, n.value);
      if (!counted.ok()) return Answer<FieldText>::fail(counted.error);
      exposed = fromUtf8(counted.value);
    }
  }
  auto field = decodeFieldText(rules, exposed, count);
  if (!field) return Answer<FieldText>::fail(ax::kAXErrorCannotComplete);
  return Answer<FieldText>::of(std::move(*field));
}

void AtspiAccessibility::settle(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettlePollMs));
    if (done()) return;
  }
}

Answer<AtspiAccessibility::RawSelection> AtspiAccessibility::rawSelectionOf(const ObjectRef& ref) {
  using A = Answer<RawSelection>;
  const auto count = calls_.selectionCount(ref);
  if (!count.ok()) return A::fail(count.error);
  if (count.value > 0) {
    const auto first = calls_.selection(ref, 0);
    if (!first.ok()) return A::fail(first.error);
    const auto [a, b] = first.value;
    return A::of({std::min(a, b), std::max(a, b), count.value});
  }
  const auto caret = calls_.intProperty(ref, kTextInterface, "CaretOffset");
  if (!caret.ok()) return A::fail(caret.error);
  if (caret.value < 0) return A::fail(ax::kAXErrorNoValue);
  return A::of({caret.value, caret.value, 0});
}

Answer<RangePayload> AtspiAccessibility::selectionOf(const ObjectRef& ref, const FieldText& field) {
  const auto raw = selectionNow(ref);
  if (!raw.ok()) return Answer<RangePayload>::fail(raw.error);
  if (raw.value.count > 0 && rulesOf(ref.bus).selectionWrongWithAstral && hasAstral(field.text)) {
    return Answer<RangePayload>::fail(ax::kAXErrorCannotComplete);
  }
  const auto range = utf16RangeOf(field, raw.value.start, raw.value.end);
  if (!range) return Answer<RangePayload>::fail(ax::kAXErrorCannotComplete);
  return Answer<RangePayload>::of(*range);
}

void AtspiAccessibility::awaitSelection(const ObjectRef& ref, const ToolkitSpan& span, bool trustSelection) {
  const auto applied = [&] {
    // The caret sits at the end of a selection written from outside, and it
    // stays right where a toolkit's selection answers do not.
    const auto raw = rawSelectionOf(ref);
    const auto caret = calls_.intProperty(ref, kTextInterface, "CaretOffset");
    if (!raw.ok() || !caret.ok()) return true;  // nothing more to learn
    if (caret.value != span.end) return false;
    if (span.start == span.end) return raw.value.count == 0;
    return raw.value.count > 0 && (!trustSelection || (raw.value.start == span.start && raw.value.end == span.end));
  };
  if (!applied()) settle(applied);
}

Answer<ObjectRef> AtspiAccessibility::focusedWindowOf(const ObjectRef& app) {
  const auto windows = childrenOf(app);
  if (!windows.ok()) return Answer<ObjectRef>::fail(windows.error);
  for (const ObjectRef& w : windows.value) {
    const auto s = statesOf(w);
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
    if (front && front->pid) {
      if (auto app = applicationOf(*front->pid)) return A::of({*app, *front->pid});
      return A::of({ObjectRef{}, *front->pid});
    }
    if (hooks_.seesEveryWindow) return A::fail(ax::kAXErrorNoValue);
  }
  const auto apps = childrenOf(kDesktopRef);
  if (!apps.ok()) return A::fail(apps.error);
  for (const ObjectRef& app : apps.value) {
    if (app.isNull() || bus_->isDead(app.bus)) continue;
    if (focusedWindowOf(app).ok()) return A::of({app, 0});
  }
  return A::fail(ax::kAXErrorNoValue);
}

Answer<ObjectRef> AtspiAccessibility::focusedElementIn(const ObjectRef& root) {
  // Where the toolkit is known, its rules say whether the root has the
  // interface; elsewhere the root is asked (a call on an interface it lacks
  // may answer as if it were gone).
  const Presence known = AtspiElement::kindOf(root) == AtspiElement::Kind::application
                             ? rulesOf(root.bus).rootCollection
                             : Presence::unknown;
  const Answer<bool> collection = known == Presence::unknown ? hasInterface(root, kCollectionInterface)
                                                             : Answer<bool>::of(known == Presence::present);
  if (!collection.ok()) return Answer<ObjectRef>::fail(collection.error);
  if (collection.value) {
    StateSet focused;
    focused.bits = 1ULL << static_cast<int>(AtspiState::focused);
    auto matches = calls_.matchesWithStates(root, focused, kFocusMatchLimit);
    if (matches.ok()) return innermostOf(matches.value);
    if (matches.error != ax::kAXErrorAttributeUnsupported) return Answer<ObjectRef>::fail(matches.error);
  }
  return walkForFocus(root);
}

Answer<ObjectRef> AtspiAccessibility::innermostOf(const std::vector<ObjectRef>& matches) {
  std::vector<ObjectRef> found;
  for (const ObjectRef& m : matches) {
    if (!m.isNull() && AtspiElement::kindOf(m) == AtspiElement::Kind::object) found.push_back(m);
  }
  if (found.empty()) return Answer<ObjectRef>::fail(ax::kAXErrorNoValue);
  if (found.size() == 1) return Answer<ObjectRef>::of(found.front());
  // The first one without children has no other inside it: taken without
  // climbing from every match (Chromium marks the documents of its hidden
  // windows focused too, each ten parents deep). Its children are read for
  // its description anyway.
  if (const auto kids = childrenOf(found.front()); kids.ok() && kids.value.empty()) {
    return Answer<ObjectRef>::of(found.front());
  }
  std::set<std::pair<std::string, std::string>> containers;
  for (const ObjectRef& m : found) {
    ObjectRef at = m;
    for (int hop = 0; hop < kWindowClimbLimit; ++hop) {
      const auto up = parentOf(at);
      if (!up.ok() || up.value.isNull() || AtspiElement::kindOf(up.value) != AtspiElement::Kind::object) break;
      at = up.value;
      containers.emplace(at.bus, at.path);
    }
  }
  for (const ObjectRef& m : found) {
    if (!containers.count({m.bus, m.path})) return Answer<ObjectRef>::of(m);
  }
  return Answer<ObjectRef>::of(found.front());
}

Answer<ObjectRef> AtspiAccessibility::walkForFocus(const ObjectRef& root) {
  const FocusWalkReads reads{
      .children = [this](const ObjectRef& ref) { return childrenOf(ref); },
      .states = [this](const ObjectRef& ref) { return statesOf(ref); },
      .gone = [this, &root] { return bus_->isDead(root.bus); },
  };
  return linux_desktop::walkForFocus(root, reads, kFocusWalkLimit);
}

Answer<ObjectRef> AtspiAccessibility::windowOf(const AtspiElement& e) {
  ObjectRef at = e.ref;
  for (int hop = 0; hop < kWindowClimbLimit; ++hop) {
    if (at.isNull() || AtspiElement::kindOf(at) != AtspiElement::Kind::object) break;
    const auto role = roleOf(at);
    if (!role.ok()) return Answer<ObjectRef>::fail(hop == 0 ? role.error : ax::kAXErrorNoValue);
    if (isWindowRole(role.value)) return Answer<ObjectRef>::of(at);
    const auto up = parentOf(at);
    if (!up.ok()) return Answer<ObjectRef>::fail(hop == 0 ? up.error : ax::kAXErrorNoValue);
    // A toolkit whose top-level has no window role (Qt's is a filler): the
    // accessible right below the application is the window.
    if (!up.value.isNull() && AtspiElement::kindOf(up.value) == AtspiElement::Kind::application) {
      return Answer<ObjectRef>::of(at);
    }
    at = up.value;
  }
  return Answer<ObjectRef>::fail(ax::kAXErrorNoValue);
}

Answer<bool> AtspiAccessibility::bridgeEnabled() {
  DbusLink* session = this->session();
  if (!session) return Answer<bool>::fail(ax::kAXErrorCannotComplete);
  CallResult r = session->getProperty(kA11yBusName, kA11yBusPath, kA11yStatusInterface, "IsEnabled");
  if (!r.ok()) return Answer<bool>::fail(r.error);
  auto v = MessageReader(r.reply.get()).variant();
  const auto on = v ? v->boolean() : std::nullopt;
  return on ? Answer<bool>::of(*on) : Answer<bool>::fail(ax::kAXErrorFailure);
}

AXError AtspiAccessibility::setBridgeEnabled(bool on) {
  DbusLink* session = this->session();
  if (!session) return ax::kAXErrorCannotComplete;
  // Applications build their trees once the bridge is on.
  forgetMomentReads();
  Message m = makeCall(kA11yBusName, kA11yBusPath, DBUS_INTERFACE_PROPERTIES, "Set");
  MessageWriter w(m.get());
  w.str(kA11yStatusInterface).str("IsEnabled").variantBoolean(on);
  if (!w.ok()) return ax::kAXErrorFailure;
  return session->call(std::move(m)).error;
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
    const auto role = roleOf(ref);
    if (!role.ok()) return role.error;
    StateSet states;
    if (roleDependsOnLines(role.value)) {
      // Only the text roles depend on their states: one more call for those.
      const auto s = statesOf(ref);
      if (!s.ok()) return s.error;
      states = s.value;
    }
    const MappedRole mapped = mapRole(role.value, states);
    if (attribute == "AXRole") return out = Value::makeString(text::fromAscii(mapped.role)), ax::kAXErrorSuccess;
    if (!mapped.subrole) return ax::kAXErrorNoValue;
    return out = Value::makeString(text::fromAscii(*mapped.subrole)), ax::kAXErrorSuccess;
  }
  if (attribute == "AXRoleDescription") return put<std::string>(roleNameOf(ref), out, stringValue);
  if (attribute == "AXTitle") {
    return put<std::string>(stringOf(ref, kAccessibleInterface, "Name"), out, stringValue);
  }
  if (attribute == "AXDescription") {
    return put<std::string>(stringOf(ref, kAccessibleInterface, "Description"), out, stringValue);
  }
  if (attribute == "AXHelp") {
    const auto help = stringOf(ref, kAccessibleInterface, "HelpText");
    if (help.error == ax::kAXErrorFailure) return ax::kAXErrorAttributeUnsupported;
    if (help.ok() && help.value.empty()) return ax::kAXErrorNoValue;
    return put<std::string>(help, out, stringValue);
  }
  if (attribute == "AXIdentifier") {
    std::optional<std::optional<std::string>>& known = factsOf(ref).identifier;
    if (known) return *known ? (out = stringValue(**known), ax::kAXErrorSuccess) : ax::kAXErrorNoValue;
    if (rulesOf(ref.bus).noIdentifier) {
      known.emplace(std::nullopt);
      return ax::kAXErrorNoValue;
    }
    const auto id = stringOf(ref, kAccessibleInterface, "AccessibleId");
    if (id.ok() && !id.value.empty()) {
      known = id.value;
      return out = stringValue(id.value), ax::kAXErrorSuccess;
    }
    if (id.error == ax::kAXErrorInvalidUIElement || id.error == ax::kAXErrorCannotComplete) return id.error;
    auto attrs = attributesOf(ref);
    if (attrs.ok() && attrs.value.empty() && rulesOf(ref.bus).firstAnswersEmpty) {
      settle([&] {
        attrs = calls_.attributes(ref);
        return !attrs.ok() || !attrs.value.empty();
      });
      if (attrs.ok()) moment_.attributes[{ref.bus, ref.path}] = attrs.value;
    }
    if (!attrs.ok()) {
      if (attrs.error != ax::kAXErrorAttributeUnsupported) return attrs.error;
      known.emplace(std::nullopt);
      return ax::kAXErrorNoValue;
    }
    const auto it = attrs.value.find("id");
    if (it == attrs.value.end() || it->second.empty()) {
      // Still empty after the wait: a toolkit that fills them late may fill
      // them by the next read.
      if (!attrs.value.empty() || !rulesOf(ref.bus).firstAnswersEmpty) known.emplace(std::nullopt);
      return ax::kAXErrorNoValue;
    }
    known = it->second;
    return out = stringValue(it->second), ax::kAXErrorSuccess;
  }
  if (attribute == "AXEditable" || attribute == "AXFocused") {
    const auto s = statesOf(ref);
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
    const auto kids = childrenOf(ref);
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
  auto field = fieldTextOf(e.ref);
  if (!field.ok()) return noText(field.error);
  std::u16string& text = field.value.text;
  if (attribute == "AXValue") return out = Value::makeString(std::move(text)), ax::kAXErrorSuccess;
  if (attribute == "AXNumberOfCharacters") {
    return out = Value::makeNumber(static_cast<double>(text.size())), ax::kAXErrorSuccess;
  }
  const auto range = selectionOf(e.ref, field.value);
  if (!range.ok()) return noText(range.error);
  if (attribute == "AXSelectedTextRange") return out = Value::makeRange(range.value), ax::kAXErrorSuccess;
  const auto size = static_cast<std::int64_t>(text.size());
  const std::int64_t from = std::clamp<std::int64_t>(range.value.location, 0, size);
  const std::int64_t to = std::clamp<std::int64_t>(range.value.location + range.value.length, from, size);
  out = Value::makeString(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  return ax::kAXErrorSuccess;
}

AXError AtspiAccessibility::isAttributeSettable(const ax::Element& element, std::string_view attribute,
                                                bool& settable) {
  const AtspiElement* e = atspiElement(element);
  if (!e) return ax::kAXErrorInvalidUIElement;
  if (e->kind == AtspiElement::Kind::application && attribute == "AXManualAccessibility") {
    settable = session() != nullptr;
    return ax::kAXErrorSuccess;
  }
  if (e->ref.bus.empty()) return ax::kAXErrorInvalidUIElement;
  settable = false;
  if (e->kind == AtspiElement::Kind::desktop) return ax::kAXErrorSuccess;
  const bool text = attribute == "AXSelectedTextRange";
  if (!text && attribute != "AXValue" && attribute != "AXSelectedText") return ax::kAXErrorSuccess;
  const auto has = hasInterface(e->ref, text ? kTextInterface : kEditableTextInterface);
  if (!has.ok()) return has.error;
  if (!has.value || isSecure(e->ref)) return ax::kAXErrorSuccess;
  if (!text && rulesOf(e->ref.bus).editsIgnored) return ax::kAXErrorSuccess;
  if (text) {
    settable = true;
    return ax::kAXErrorSuccess;
  }
  const auto s = statesOf(e->ref);
  if (!s.ok()) return s.error;
  settable = s.value.has(AtspiState::editable);
  return ax::kAXErrorSuccess;
}

AXError AtspiAccessibility::setAttributeValue(const ax::Element& element, std::string_view attribute,
                                              const Value& value) {
  // Whatever the write did, what is read after it is read afresh. What is
  // read to prepare it was read in this same moment.
  struct ForgetAfter {
    AtspiAccessibility& self;
    ~ForgetAfter() { self.forgetMomentReads(); }
  } forgetAfter{*this};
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
    if (const AXError has = requireInterface(e->ref, kEditableTextInterface); has != ax::kAXErrorSuccess) return has;
    if (isSecure(e->ref) || rulesOf(e->ref.bus).editsIgnored) return ax::kAXErrorAttributeUnsupported;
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
  if (const AXError has = requireInterface(e.ref, kEditableTextInterface); has != ax::kAXErrorSuccess) return has;
  if (rulesOf(e.ref.bus).editsIgnored) return ax::kAXErrorAttributeUnsupported;
  // Password fields and fields whose text cannot be read are never written:
  // the offsets would be guesses.
  const auto field = fieldTextOf(e.ref);
  if (!field.ok()) return field.error == ax::kAXErrorNoValue ? ax::kAXErrorAttributeUnsupported : field.error;
  const auto range = selectionOf(e.ref, field.value);
  if (!range.ok()) return range.error;
  const auto span = toolkitSpanOf(field.value, range.value);
  if (!span) return ax::kAXErrorIllegalArgument;
  const std::int64_t length = lengthIn(rulesOf(e.ref.bus).insertLength, value.text());
  const auto limit = std::numeric_limits<std::int32_t>::max();
  if (span->end > limit || length > limit) return ax::kAXErrorIllegalArgument;
  const auto start = static_cast<std::int32_t>(span->start);
  const auto end = static_cast<std::int32_t>(span->end);
  if (end > start && !utf8->empty()) {
    // Replacing a selection is two calls that must not be parted: sent
    // together, a slow application gets both or neither.
    return calls_.replaceText(e.ref, start, end, *utf8, static_cast<std::int32_t>(length));
  }
  if (end > start) return calls_.deleteText(e.ref, start, end);
  if (utf8->empty()) return ax::kAXErrorSuccess;
  return calls_.insertText(e.ref, start, *utf8, static_cast<std::int32_t>(length));
}

AXError AtspiAccessibility::writeSelectedRange(const AtspiElement& e, const Value& value) {
  if (value.kind != Value::Kind::rangeValue || value.axValueType != ax::kAXValueTypeCFRange || !value.rangeExtractable) {
    return ax::kAXErrorIllegalArgument;
  }
  if (const AXError has = requireInterface(e.ref, kTextInterface); has != ax::kAXErrorSuccess) return has;
  const auto field = fieldTextOf(e.ref);
  if (!field.ok()) return field.error == ax::kAXErrorNoValue ? ax::kAXErrorAttributeUnsupported : field.error;
  // Only a range that lies exactly on the text's characters is written.
  const auto span = toolkitSpanOf(field.value, value.range);
  if (!span || span->end > std::numeric_limits<std::int32_t>::max()) return ax::kAXErrorIllegalArgument;
  const auto start = static_cast<std::int32_t>(span->start);
  const auto end = static_cast<std::int32_t>(span->end);
  AXError written = ax::kAXErrorSuccess;
  if (start == end) {
    written = calls_.setCaretOffset(e.ref, start);
  } else {
    const auto count = calls_.selectionCount(e.ref);
    written = count.ok() && count.value > 0 ? calls_.setSelection(e.ref, 0, start, end)
                                            : calls_.addSelection(e.ref, start, end);
  }
  const ToolkitTextRules& rules = rulesOf(e.ref.bus);
  if (written == ax::kAXErrorSuccess && rules.selectionAppliesLater) {
    awaitSelection(e.ref, *span, !(rules.selectionWrongWithAstral && hasAstral(field.value.text)));
  }
  return written;
}

AXError AtspiAccessibility::copyParameterizedAttributeNames(const ax::Element& element, std::optional<Value>& out) {
  out.reset();
  const AtspiElement* e = atspiElement(element);
  if (!e) return ax::kAXErrorInvalidUIElement;
  std::vector<Value> names;
  if (e->kind != AtspiElement::Kind::desktop && !e->ref.bus.empty()) {
    const auto text = hasInterface(e->ref, kTextInterface);
    if (!text.ok()) return text.error;
    if (text.value && !isSecure(e->ref)) names.push_back(Value::makeString(u"AXAttributedStringForRange"));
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
  const auto t = fieldTextOf(e->ref);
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
  // The application of that process is the root on the same connection.
  applications_.emplace(*found, ObjectRef{e->ref.bus, kRootPath});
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
  // The window system's window behind an accessible window stays the same
  // while both live: found once per run.
  std::optional<std::uint32_t>& known = self.factsOf(e->ref).windowId;
  if (known) {
    if (out) *out = *known;
    return ax::kAXErrorSuccess;
  }
  WindowHint hint;
  if (const AXError error = self.getPid(element, hint.pid); error != ax::kAXErrorSuccess) return error;
  const auto name = self.stringOf(e->ref, kAccessibleInterface, "Name");
  if (!name.ok()) return name.error;
  hint.title = name.value;
  // The window with the focus is the one asked about nearly always: where
  // it is this one, its place on screen is not needed to tell it apart.
  if (hooks_.frontWindow) {
    if (const auto front = hooks_.frontWindow(); front && front->pid == hint.pid && front->title == hint.title) {
      known = front->id;
      if (out) *out = front->id;
      return ax::kAXErrorSuccess;
    }
  }
  if (const auto box = self.extentsOf(e->ref); box.ok()) hint.extents = box.value;
  const auto id = hooks_.windowIdFor(hint);
  if (!id) return ax::kAXErrorFailure;
  known = *id;
  if (out) *out = *id;
  return ax::kAXErrorSuccess;
}

}  // namespace caretaker::platform::linux_desktop
