// The accessibility API behind the fake: elements are the simulated
// desktop's, and every call goes to its accessibility service with the
// values converted both ways. The private window-number accessor is exported
// from the executable, where the backend finds it by name.

#include "fake/fake_objects.h"
#include "platform/macos/sdk/accessibility.h"
#include "platform/sim/sim_accessibility.h"
#include "platform/macos/sdk/quartz_events.h"
#include "text/utf.h"

using caretaker::macos_fake::Kind;
using caretaker::macos_fake::Object;
using caretaker::macos_fake::typeIdOf;
using caretaker::macos_fake::world;

namespace {

constexpr auto kCannotComplete = static_cast<AXError>(caretaker::ax::kAXErrorCannotComplete);
constexpr auto kFailure = static_cast<AXError>(caretaker::ax::kAXErrorFailure);

// An attribute name as the simulated desktop takes it.
bool attributeName(CFStringRef attribute, const char* function, std::string& out) {
  const Object* o = world().use(attribute, Kind::string, function);
  if (!o) return false;
  auto utf8 = caretaker::text::utf16ToUtf8(*o->text);
  if (!utf8) return false;
  out = std::move(*utf8);
  return true;
}

caretaker::platform::AccessibilityApi* api(const char* function) {
  auto* desktop = world().simulated(function);
  return desktop ? &desktop->accessibility() : nullptr;
}

// A copy call: answers what the desktop answers, handing the value over as a
// new object; or, when the fault plan says so, an error or no value.
AXError answerCopy(AXError result, const std::optional<caretaker::ax::Value>& value, CFTypeRef* out) {
  if (result != kAXErrorSuccess || !value) return result;
  *out = world().fromValue(*value);
  return result;
}

bool failCopy(AXError& result) {
  if (!world().copyFails()) return false;
  result = world().plan.copySucceedsWithoutValue ? kAXErrorSuccess : kCannotComplete;
  return true;
}

// Whether a call to the application behind `element` goes through. Elements
// of a stopped application use up their timeout, then fail.
bool answers(const Object& element, const char* function) {
  if (element.messagingTimeout <= 0) world().fault(std::string(function) + ": element without a messaging timeout");
  auto* desktop = world().desktop;
  if (!desktop) return true;
  const auto* simulated = desktop->state().element(caretaker::platform::sim::elementId(element.element));
  if (!simulated || !simulated->spec.value("unresponsive", false)) return true;
  const double waited = element.messagingTimeout > 0 ? element.messagingTimeout : 6.0;
  desktop->state().virtualNanos += static_cast<std::int64_t>(waited * 1e9);
  return false;
}

Object* newElement(caretaker::ax::Element element) {
  Object* o = world().create(Kind::element);
  o->element = std::move(element);
  return o;
}

}  // namespace

extern "C" {

Boolean AXIsProcessTrusted(void) {
  auto* a = api("AXIsProcessTrusted");
  return a && a->isProcessTrusted();
}

CFTypeID AXUIElementGetTypeID(void) { return typeIdOf(Kind::element); }

AXUIElementRef AXUIElementCreateSystemWide(void) {
  auto* a = api("AXUIElementCreateSystemWide");
  if (!a || world().fails()) return nullptr;
  return reinterpret_cast<AXUIElementRef>(newElement(a->systemWideElement()));
}

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  auto* a = api("AXUIElementCreateApplication");
  if (!a || world().fails()) return nullptr;
  return reinterpret_cast<AXUIElementRef>(newElement(a->applicationElement(pid)));
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef* value) {
  constexpr const char* kName = "AXUIElementCopyAttributeValue";
  const Object* e = world().use(element, Kind::element, kName);
  std::string name;
  if (!e || !attributeName(attribute, kName, name) || !value) return kAXErrorIllegalArgument;
  *value = nullptr;
  auto* a = api(kName);
  if (!a || !answers(*e, kName)) return kCannotComplete;
  AXError result = kAXErrorSuccess;
  if (failCopy(result)) return result;
  std::optional<caretaker::ax::Value> copied;
  result = static_cast<AXError>(a->copyAttributeValue(e->element, name, copied));
  return answerCopy(result, copied, value);
}

AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef value) {
  constexpr const char* kName = "AXUIElementSetAttributeValue";
  const Object* e = world().use(element, Kind::element, kName);
  const Object* v = world().use(value, kName);
  std::string name;
  if (!e || !v || !attributeName(attribute, kName, name)) return kAXErrorIllegalArgument;
  auto* a = api(kName);
  if (!a || !answers(*e, kName) || world().fails()) return kCannotComplete;
  return static_cast<AXError>(a->setAttributeValue(e->element, name, world().toValue(*v)));
}

AXError AXUIElementIsAttributeSettable(AXUIElementRef element, CFStringRef attribute, Boolean* settable) {
  constexpr const char* kName = "AXUIElementIsAttributeSettable";
  const Object* e = world().use(element, Kind::element, kName);
  std::string name;
  if (!e || !attributeName(attribute, kName, name) || !settable) return kAXErrorIllegalArgument;
  *settable = false;
  auto* a = api(kName);
  if (!a || !answers(*e, kName) || world().fails()) return kCannotComplete;
  bool answer = false;
  const auto result = static_cast<AXError>(a->isAttributeSettable(e->element, name, answer));
  *settable = answer;
  return result;
}

AXError AXUIElementCopyParameterizedAttributeNames(AXUIElementRef element, CFArrayRef* names) {
  constexpr const char* kName = "AXUIElementCopyParameterizedAttributeNames";
  const Object* e = world().use(element, Kind::element, kName);
  if (!e || !names) return kAXErrorIllegalArgument;
  *names = nullptr;
  auto* a = api(kName);
  if (!a || !answers(*e, kName)) return kCannotComplete;
  AXError result = kAXErrorSuccess;
  if (failCopy(result)) return result;
  std::optional<caretaker::ax::Value> copied;
  result = static_cast<AXError>(a->copyParameterizedAttributeNames(e->element, copied));
  CFTypeRef out = nullptr;
  result = answerCopy(result, copied, &out);
  *names = static_cast<CFArrayRef>(out);
  return result;
}

AXError AXUIElementCopyParameterizedAttributeValue(AXUIElementRef element, CFStringRef parameterizedAttribute,
                                                   CFTypeRef parameter, CFTypeRef* result) {
  constexpr const char* kName = "AXUIElementCopyParameterizedAttributeValue";
  const Object* e = world().use(element, Kind::element, kName);
  const Object* p = world().use(parameter, kName);
  std::string name;
  if (!e || !p || !attributeName(parameterizedAttribute, kName, name) || !result) return kAXErrorIllegalArgument;
  *result = nullptr;
  auto* a = api(kName);
  if (!a || !answers(*e, kName)) return kCannotComplete;
  AXError answer = kAXErrorSuccess;
  if (failCopy(answer)) return answer;
  std::optional<caretaker::ax::Value> copied;
  answer = static_cast<AXError>(a->copyParameterizedAttributeValue(e->element, name, world().toValue(*p), copied));
  return answerCopy(answer, copied, result);
}

AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) {
  constexpr const char* kName = "AXUIElementGetPid";
  const Object* e = world().use(element, Kind::element, kName);
  if (!e || !pid) return kAXErrorIllegalArgument;
  auto* a = api(kName);
  if (!a || world().fails()) return kCannotComplete;
  std::int32_t owner = 0;
  const auto result = static_cast<AXError>(a->getPid(e->element, owner));
  if (result == kAXErrorSuccess) *pid = owner;
  return result;
}

AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds) {
  Object* e = world().use(element, Kind::element, "AXUIElementSetMessagingTimeout");
  if (!e || timeoutInSeconds < 0) return kAXErrorIllegalArgument;
  e->messagingTimeout = timeoutInSeconds;
  return kAXErrorSuccess;
}

CFTypeID AXValueGetTypeID(void) { return typeIdOf(Kind::axValue); }

AXValueRef AXValueCreate(AXValueType theType, const void* valuePtr) {
  if (theType != kAXValueTypeCFRange || !valuePtr) {
    world().fault("AXValueCreate: only ranges are expected");
    return nullptr;
  }
  auto* desktop = world().simulated("AXValueCreate");
  if (!desktop || world().fails()) return nullptr;
  // The scene can make range values impossible to create.
  if (desktop->state().scene.value("rangeValues", std::string("available")) == "unavailable") return nullptr;
  const auto* range = static_cast<const CFRange*>(valuePtr);
  const caretaker::ax::Value made = caretaker::ax::Value::makeRange({range->location, range->length});
  return reinterpret_cast<AXValueRef>(world().fromValue(made));
}

AXValueType AXValueGetType(AXValueRef value) {
  const Object* o = world().use(value, Kind::axValue, "AXValueGetType");
  return static_cast<AXValueType>(o ? o->axValueType : 0);
}

Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr) {
  const Object* o = world().use(value, Kind::axValue, "AXValueGetValue");
  if (!o || !valuePtr) return false;
  if (world().fails()) return false;
  if (static_cast<std::int32_t>(theType) != o->axValueType || !o->rangeExtractable) return false;
  auto* range = static_cast<CFRange*>(valuePtr);
  range->location = static_cast<CFIndex>(o->range.location);
  range->length = static_cast<CFIndex>(o->range.length);
  return true;
}

// The private accessor. The desktop's own accessor is looked up once per
// installed desktop; when the scene has none, every call fails.
__attribute__((visibility("default"))) AXError _AXUIElementGetWindow(AXUIElementRef element, CGWindowID* window) {
  constexpr const char* kName = "_AXUIElementGetWindow";
  const Object* e = world().use(element, Kind::element, kName);
  auto* a = api(kName);
  if (!e || !window || !a) return kAXErrorIllegalArgument;
  if (!answers(*e, kName)) return kCannotComplete;
  if (!world().windowAccessorLooked) {
    world().windowAccessorLooked = true;
    world().windowAccessor = a->lookupWindowNumberAccessor();
  }
  if (!world().windowAccessor) return kFailure;
  std::uint32_t number = 0;
  const auto result = static_cast<AXError>(world().windowAccessor->windowNumber(e->element, &number));
  if (result == kAXErrorSuccess) *window = number;
  return result;
}

}  // extern "C"
