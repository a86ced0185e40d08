#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/window_hint.h"
#include "vocabulary/value.h"

namespace caretaker::platform::linux_desktop {

// The answer of one AT-SPI call: a value, or an error code.
template <class T>
struct Answer {
  ax::AXError error = ax::kAXErrorFailure;
  T value{};
  bool ok() const { return error == ax::kAXErrorSuccess; }
  static Answer of(T v) { return {ax::kAXErrorSuccess, std::move(v)}; }
  static Answer fail(ax::AXError e) { return {e == ax::kAXErrorSuccess ? ax::kAXErrorFailure : e, T{}}; }
};

// AT-SPI interface names, as the accessibles list them in GetInterfaces.
inline constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
inline constexpr const char* kTextInterface = "org.a11y.atspi.Text";
inline constexpr const char* kEditableTextInterface = "org.a11y.atspi.EditableText";
inline constexpr const char* kComponentInterface = "org.a11y.atspi.Component";
inline constexpr const char* kCollectionInterface = "org.a11y.atspi.Collection";
inline constexpr const char* kApplicationInterface = "org.a11y.atspi.Application";

// The AT-SPI protocol calls the helper makes, typed, over the accessibility
// bus. Each is one round trip. Offsets are the toolkit's own units. Callers
// make sure the accessible has the interface first (GetInterfaces): some
// toolkits answer a call on a missing interface as if the object were gone.
class AtspiCalls {
 public:
  explicit AtspiCalls(DbusLink& link) : link_(link) {}

  Answer<std::string> stringProperty(const ObjectRef& ref, const char* interface, const char* property);
  Answer<std::int32_t> intProperty(const ObjectRef& ref, const char* interface, const char* property);
  Answer<ObjectRef> parent(const ObjectRef& ref);
  // Every property of an interface at once (Properties.GetAll): the string
  // ones by name, and the parent when the answer holds one.
  struct PropertyAnswers {
    std::map<std::string, std::string> strings;
    std::optional<ObjectRef> parent;
  };
  Answer<PropertyAnswers> allProperties(const ObjectRef& ref, const char* interface);
  // Sends allProperties(ref, interface) ahead (DbusLink::prefetch): the
  // call made later takes its answer.
  void askAheadAllProperties(const ObjectRef& ref, const char* interface);
  // Sends a method without arguments ahead (GetRole, GetState, ...): the
  // same call made later takes its answer.
  void askAhead(const ObjectRef& ref, const char* interface, const char* method);
  // Sends a property's Properties.Get ahead (stringProperty, intProperty).
  void askAheadProperty(const ObjectRef& ref, const char* interface, const char* property);
  // Sends text(ref, start, end) ahead.
  void askAheadText(const ObjectRef& ref, std::int32_t start, std::int32_t end);
  Answer<std::vector<ObjectRef>> children(const ObjectRef& ref);
  Answer<std::string> roleName(const ObjectRef& ref);
  // GetRole: the role number.
  Answer<std::uint32_t> role(const ObjectRef& ref);
  Answer<std::string> localizedRoleName(const ObjectRef& ref);
  Answer<StateSet> states(const ObjectRef& ref);
  Answer<std::vector<std::string>> interfaces(const ObjectRef& ref);
  Answer<std::map<std::string, std::string>> attributes(const ObjectRef& ref);
  // Collection GetMatches: up to `count` descendants that have every state in
  // `states`, in tree order.
  Answer<std::vector<ObjectRef>> matchesWithStates(const ObjectRef& ref, const StateSet& states, std::int32_t count);

  Answer<std::string> text(const ObjectRef& ref, std::int32_t start, std::int32_t end);
  Answer<std::int32_t> selectionCount(const ObjectRef& ref);
  // The [start, end) of selection `index`.
  Answer<std::pair<std::int32_t, std::int32_t>> selection(const ObjectRef& ref, std::int32_t index);
  // The methods that answer a boolean: false is kAXErrorFailure.
  ax::AXError setCaretOffset(const ObjectRef& ref, std::int32_t offset);
  ax::AXError setSelection(const ObjectRef& ref, std::int32_t index, std::int32_t start, std::int32_t end);
  ax::AXError addSelection(const ObjectRef& ref, std::int32_t start, std::int32_t end);
  ax::AXError setTextContents(const ObjectRef& ref, const std::string& utf8);
  ax::AXError insertText(const ObjectRef& ref, std::int32_t position, const std::string& utf8, std::int32_t length);
  ax::AXError deleteText(const ObjectRef& ref, std::int32_t start, std::int32_t end);
  // Replaces [start, end) with `utf8` (`length` in the toolkit's units):
  // DeleteText and InsertText sent together, so that both or neither reach
  // the application. The first failure of the two, else success.
  ax::AXError replaceText(const ObjectRef& ref, std::int32_t start, std::int32_t end, const std::string& utf8,
                          std::int32_t length);
  // Screen-coordinate extents.
  Answer<ScreenRect> extents(const ObjectRef& ref);

 private:
  CallResult call(const ObjectRef& ref, const char* interface, const char* method);
  // The request of a call: the same builder serves the call and the ask
  // ahead, so that the later call takes the answer asked for it.
  template <class Fill>
  Message request(const ObjectRef& ref, const char* interface, const char* method, Fill fill);
  template <class Fill>
  CallResult callWith(const ObjectRef& ref, const char* interface, const char* method, Fill fill);
  template <class Fill>
  void askAheadWith(const ObjectRef& ref, const char* interface, const char* method, Fill fill);
  ax::AXError booleanResult(CallResult r);

  DbusLink& link_;
};

}  // namespace caretaker::platform::linux_desktop
