/*
 * Turns AT-SPI method calls and property reads on an accessible into D-Bus requests on a shared
 * link, and the replies into typed answers or error codes. A request goes from a small argument
 * writer through one builder to the link, while property reads and the paired text replacement
 * take their own way there. The link's error is passed on, and a reply that cannot be read as the
 * expected type becomes kMalformed. The ask-ahead methods only send: a later call takes the answer
 * if it builds the same request, so both sides must write the same arguments in the same order.
 */
#include "platform/linux/atspi_calls.h"

#include <utility>

namespace caretaker::platform::linux_desktop {
namespace {

// A reply that answers but not in the expected shape is the application's
// fault, not a missing attribute.
constexpr ax::AXError kMalformed = ax::kAXErrorFailure;

// Collection match types and sort order.
constexpr std::int32_t kMatchAll = 1;
constexpr std::uint32_t kSortCanonical = 1;

// Meant for replies that did arrive: an empty optional here means the value could not be read, so
// it becomes kMalformed and not a link error.
template <class T>
Answer<T> fromOptional(std::optional<T> v) {
  return v ? Answer<T>::of(std::move(*v)) : Answer<T>::fail(kMalformed);
}

}  // namespace

CallResult AtspiCalls::call(const ObjectRef& ref, const char* interface, const char* method) {
  return callWith(ref, interface, method, [](MessageWriter&) {});
}

// Null when the arguments could not be written. DbusLink::call answers a null request with
// kAXErrorIllegalArgument, so callWith needs no check of its own.
template <class Fill>
Message AtspiCalls::request(const ObjectRef& ref, const char* interface, const char* method, Fill fill) {
  Message m = makeCall(ref.bus, ref.path, interface, method);
  MessageWriter w(m.get());
  fill(w);
  // A half-written message must not go out, so it is dropped here.
  if (!w.ok()) m.reset();
  return m;
}

template <class Fill>
CallResult AtspiCalls::callWith(const ObjectRef& ref, const char* interface, const char* method, Fill fill) {
  // Without a bus name or an object there is nobody to ask: the element counts as invalid and no
  // round trip is spent.
  if (ref.bus.empty() || ref.isNull()) {
    CallResult r;
    r.error = ax::kAXErrorInvalidUIElement;
    return r;
  }
  return link_.call(request(ref, interface, method, fill));
}

template <class Fill>
void AtspiCalls::askAheadWith(const ObjectRef& ref, const char* interface, const char* method, Fill fill) {
  // Nothing is reported from here. The later call runs the same checks and returns the error to
  // its caller.
  if (ref.bus.empty() || ref.isNull()) return;
  if (Message m = request(ref, interface, method, fill)) link_.prefetch(std::move(m));
}

// Folds three outcomes into one code: the call failed (its own error), the reply holds no boolean
// (kMalformed), or the application answered and the boolean decides.
ax::AXError AtspiCalls::booleanResult(CallResult r) {
  if (!r.ok()) return r.error;
  const auto done = MessageReader(r.reply.get()).boolean();
  if (!done) return kMalformed;
  return *done ? ax::kAXErrorSuccess : ax::kAXErrorFailure;
}

Answer<std::string> AtspiCalls::stringProperty(const ObjectRef& ref, const char* interface, const char* property) {
  if (ref.bus.empty()) return Answer<std::string>::fail(ax::kAXErrorInvalidUIElement);
  CallResult r = link_.getProperty(ref.bus, ref.path, interface, property);
  // CallResult::ok() also needs a reply, and Answer::fail turns a success code into
  // kAXErrorFailure, so a missing reply cannot pass for an empty string.
  if (!r.ok()) return Answer<std::string>::fail(r.error);
  // Properties.Get wraps its value in a variant, which has to be opened before the string inside
  // can be read.
  auto v = MessageReader(r.reply.get()).variant();
  return v ? fromOptional(v->str()) : Answer<std::string>::fail(kMalformed);
}

Answer<std::int32_t> AtspiCalls::intProperty(const ObjectRef& ref, const char* interface, const char* property) {
  if (ref.bus.empty()) return Answer<std::int32_t>::fail(ax::kAXErrorInvalidUIElement);
  CallResult r = link_.getProperty(ref.bus, ref.path, interface, property);
  if (!r.ok()) return Answer<std::int32_t>::fail(r.error);
  auto v = MessageReader(r.reply.get()).variant();
  return v ? fromOptional(v->i32()) : Answer<std::int32_t>::fail(kMalformed);
}

Answer<ObjectRef> AtspiCalls::parent(const ObjectRef& ref) {
  if (ref.bus.empty()) return Answer<ObjectRef>::fail(ax::kAXErrorInvalidUIElement);
  CallResult r = link_.getProperty(ref.bus, ref.path, kAccessibleInterface, "Parent");
  if (!r.ok()) return Answer<ObjectRef>::fail(r.error);
  auto v = MessageReader(r.reply.get()).variant();
  return v ? fromOptional(v->objectRef()) : Answer<ObjectRef>::fail(kMalformed);
}

// GetAll belongs to the Properties interface; the interface being asked about travels as its only
// string argument, just as allProperties writes it.
void AtspiCalls::askAheadAllProperties(const ObjectRef& ref, const char* interface) {
  askAheadWith(ref, DBUS_INTERFACE_PROPERTIES, "GetAll", [&](MessageWriter& w) { w.str(interface); });
}

void AtspiCalls::askAhead(const ObjectRef& ref, const char* interface, const char* method) {
  askAheadWith(ref, interface, method, [](MessageWriter&) {});
}

// Takes the request from DbusLink::propertyRequest and not from request(), because getProperty
// sends that form and the two must match for the answer to be found.
void AtspiCalls::askAheadProperty(const ObjectRef& ref, const char* interface, const char* property) {
  if (ref.bus.empty() || ref.isNull()) return;
  link_.prefetch(DbusLink::propertyRequest(ref.bus, ref.path, interface, property));
}

// The offsets are part of what makes two requests equal: after asking ahead for 0 to 100,
// text(ref, 0, 100) takes the answer, but text(ref, 0, 50) is sent as a new call.
void AtspiCalls::askAheadText(const ObjectRef& ref, std::int32_t start, std::int32_t end) {
  askAheadWith(ref, kTextInterface, "GetText", [&](MessageWriter& w) { w.i32(start).i32(end); });
}

Answer<AtspiCalls::PropertyAnswers> AtspiCalls::allProperties(const ObjectRef& ref, const char* interface) {
  using A = Answer<PropertyAnswers>;
  CallResult r = callWith(ref, DBUS_INTERFACE_PROPERTIES, "GetAll",
                          [&](MessageWriter& w) { w.str(interface); });
  if (!r.ok()) return A::fail(r.error);
  auto all = MessageReader(r.reply.get()).variantMap();
  if (!all) return A::fail(kMalformed);
  PropertyAnswers out;
  // One unreadable value does not fail the whole answer. A reply with a string Name, an integer
  // ChildCount and a Parent gives one entry in strings and the parent.
  for (auto& [name, value] : *all) {
    // A value of another type is left out: asked alone, it answers as before.
    if (name == "Parent") {
      out.parent = value.objectRef();
    } else if (auto text = MessageReader(value).str()) {
      out.strings.emplace(name, std::move(*text));
    }
  }
  return A::of(std::move(out));
}

Answer<std::vector<ObjectRef>> AtspiCalls::children(const ObjectRef& ref) {
  CallResult r = call(ref, kAccessibleInterface, "GetChildren");
  if (!r.ok()) return Answer<std::vector<ObjectRef>>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).objectRefs());
}

Answer<std::string> AtspiCalls::roleName(const ObjectRef& ref) {
  CallResult r = call(ref, kAccessibleInterface, "GetRoleName");
  if (!r.ok()) return Answer<std::string>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).str());
}

Answer<std::uint32_t> AtspiCalls::role(const ObjectRef& ref) {
  CallResult r = call(ref, kAccessibleInterface, "GetRole");
  if (!r.ok()) return Answer<std::uint32_t>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).u32());
}

Answer<std::string> AtspiCalls::localizedRoleName(const ObjectRef& ref) {
  CallResult r = call(ref, kAccessibleInterface, "GetLocalizedRoleName");
  if (!r.ok()) return Answer<std::string>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).str());
}

Answer<StateSet> AtspiCalls::states(const ObjectRef& ref) {
  CallResult r = call(ref, kAccessibleInterface, "GetState");
  if (!r.ok()) return Answer<StateSet>::fail(r.error);
  // The state set arrives as an array of 32-bit words, which StateSet joins into one set of bits.
  auto words = MessageReader(r.reply.get()).u32Array();
  if (!words) return Answer<StateSet>::fail(kMalformed);
  return Answer<StateSet>::of(StateSet::fromWords(*words));
}

Answer<std::vector<std::string>> AtspiCalls::interfaces(const ObjectRef& ref) {
  CallResult r = call(ref, kAccessibleInterface, "GetInterfaces");
  if (!r.ok()) return Answer<std::vector<std::string>>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).strings());
}

Answer<std::map<std::string, std::string>> AtspiCalls::attributes(const ObjectRef& ref) {
  CallResult r = call(ref, kAccessibleInterface, "GetAttributes");
  if (!r.ok()) return Answer<std::map<std::string, std::string>>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).stringMap());
}

// Lets the application search its own tree in one round trip, instead of the caller fetching
// children and states object by object.
Answer<std::vector<ObjectRef>> AtspiCalls::matchesWithStates(const ObjectRef& ref, const StateSet& states,
                                                             std::int32_t count) {
  CallResult r = callWith(ref, kCollectionInterface, "GetMatches", [&](MessageWriter& w) {
    // The match rule (aiia{ss}iaiiasib): states, attributes, roles and
    // interfaces each with a match type, then whether to invert. Empty
    // criteria with "all" match everything.
    MessageWriter rule(nullptr);
    // The rule is a nested struct with its own writer. Its fields must be written in the order of
    // the signature, since D-Bus arguments have positions and no names.
    w.openStruct(rule);
    // The 64 state bits go out as two signed words, low word first: bits 0 and 33 set
    // (0x200000001) give {1, 2}. The casts keep the bit pattern, so bit 31 makes the low word
    // negative without losing a state.
    rule.i32Array({static_cast<std::int32_t>(states.bits & 0xFFFFFFFFU), static_cast<std::int32_t>(states.bits >> 32)})
        .i32(kMatchAll)
        .emptyStringMap()
        .i32(kMatchAll)
        .i32Array({})
        .i32(kMatchAll)
        .strings({})
        .i32(kMatchAll)
        .boolean(false);
    // The struct has to be closed before the outer writer goes on: libdbus does not allow
    // appending to a message while a container in it is open.
    w.closeStruct(rule);
    // After the rule come the sort order, the limit on matches and the traverse flag.
    w.u32(kSortCanonical).i32(count).boolean(true);
  });
  if (!r.ok()) return Answer<std::vector<ObjectRef>>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).objectRefs());
}

Answer<std::string> AtspiCalls::text(const ObjectRef& ref, std::int32_t start, std::int32_t end) {
  CallResult r = callWith(ref, kTextInterface, "GetText", [&](MessageWriter& w) { w.i32(start).i32(end); });
  if (!r.ok()) return Answer<std::string>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).str());
}

Answer<std::int32_t> AtspiCalls::selectionCount(const ObjectRef& ref) {
  CallResult r = call(ref, kTextInterface, "GetNSelections");
  if (!r.ok()) return Answer<std::int32_t>::fail(r.error);
  return fromOptional(MessageReader(r.reply.get()).i32());
}

Answer<std::pair<std::int32_t, std::int32_t>> AtspiCalls::selection(const ObjectRef& ref, std::int32_t index) {
  using A = Answer<std::pair<std::int32_t, std::int32_t>>;
  CallResult r = callWith(ref, kTextInterface, "GetSelection", [&](MessageWriter& w) { w.i32(index); });
  if (!r.ok()) return A::fail(r.error);
  // Both offsets come from one reader, which moves on with each read; a second reader would start
  // at the first value again.
  MessageReader reader(r.reply.get());
  const auto start = reader.i32();
  const auto end = reader.i32();
  if (!start || !end) return A::fail(kMalformed);
  return A::of({*start, *end});
}

ax::AXError AtspiCalls::setCaretOffset(const ObjectRef& ref, std::int32_t offset) {
  return booleanResult(callWith(ref, kTextInterface, "SetCaretOffset", [&](MessageWriter& w) { w.i32(offset); }));
}

ax::AXError AtspiCalls::setSelection(const ObjectRef& ref, std::int32_t index, std::int32_t start, std::int32_t end) {
  return booleanResult(
      callWith(ref, kTextInterface, "SetSelection", [&](MessageWriter& w) { w.i32(index).i32(start).i32(end); }));
}

ax::AXError AtspiCalls::addSelection(const ObjectRef& ref, std::int32_t start, std::int32_t end) {
  return booleanResult(callWith(ref, kTextInterface, "AddSelection", [&](MessageWriter& w) { w.i32(start).i32(end); }));
}

ax::AXError AtspiCalls::setTextContents(const ObjectRef& ref, const std::string& utf8) {
  return booleanResult(
      callWith(ref, kEditableTextInterface, "SetTextContents", [&](MessageWriter& w) { w.str(utf8); }));
}

// The length is passed on as given and not taken from utf8.size(), which counts bytes: "é" is two
// bytes but can be one unit for the toolkit.
ax::AXError AtspiCalls::insertText(const ObjectRef& ref, std::int32_t position, const std::string& utf8,
                                   std::int32_t length) {
  return booleanResult(callWith(ref, kEditableTextInterface, "InsertText",
                                [&](MessageWriter& w) { w.i32(position).str(utf8).i32(length); }));
}

ax::AXError AtspiCalls::deleteText(const ObjectRef& ref, std::int32_t start, std::int32_t end) {
  return booleanResult(
      callWith(ref, kEditableTextInterface, "DeleteText", [&](MessageWriter& w) { w.i32(start).i32(end); }));
}

// The insertion uses start because the deletion before it closes the gap: replacing 2 to 4 of
// "abcdef" with "XY" gives "abef", then "abXYef". This relies on D-Bus delivering messages from
// one connection in the order sent.
ax::AXError AtspiCalls::replaceText(const ObjectRef& ref, std::int32_t start, std::int32_t end,
                                    const std::string& utf8, std::int32_t length) {
  // These requests bypass callWith, so its check on the reference is repeated here.
  if (ref.bus.empty() || ref.isNull()) return ax::kAXErrorInvalidUIElement;
  std::vector<Message> both;
  both.push_back(makeCall(ref.bus, ref.path, kEditableTextInterface, "DeleteText"));
  MessageWriter(both.back().get()).i32(start).i32(end);
  both.push_back(makeCall(ref.bus, ref.path, kEditableTextInterface, "InsertText"));
  MessageWriter insert(both.back().get());
  insert.i32(start).str(utf8).i32(length);
  // Checked before anything is sent: if the new text cannot be written, the deletion must not go
  // out alone and lose the old text.
  if (!insert.ok()) return ax::kAXErrorIllegalArgument;
  std::vector<CallResult> results = link_.callTogether(std::move(both));
  // Results come in the order of the requests, so the deletion is first.
  const ax::AXError deleted = booleanResult(std::move(results[0]));
  const ax::AXError inserted = booleanResult(std::move(results[1]));
  // The insertion was sent without waiting for the deletion's result, so an error here does not
  // prove that the text is unchanged.
  return deleted != ax::kAXErrorSuccess ? deleted : inserted;
}

Answer<ScreenRect> AtspiCalls::extents(const ObjectRef& ref) {
  constexpr std::uint32_t kScreenCoordinates = 0;
  CallResult r =
      callWith(ref, kComponentInterface, "GetExtents", [&](MessageWriter& w) { w.u32(kScreenCoordinates); });
  if (!r.ok()) return Answer<ScreenRect>::fail(r.error);
  const auto box = MessageReader(r.reply.get()).i32Struct();
  // The four numbers are x, y, width and height; the size is checked first because the next line
  // indexes all four.
  if (!box || box->size() != 4) return Answer<ScreenRect>::fail(kMalformed);
  return Answer<ScreenRect>::of({(*box)[0], (*box)[1], (*box)[2], (*box)[3]});
}

}  // namespace caretaker::platform::linux_desktop
