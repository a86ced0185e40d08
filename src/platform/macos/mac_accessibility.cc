#include "platform/macos/mac_accessibility.h"

#include "platform/macos/ax_values.h"
#include "platform/macos/cf_text.h"
#include "platform/macos/mac_element.h"

namespace caretaker::platform::macos {
namespace {

// A copied value (or nothing) as the core reads it. The call's own result
// decides; a value handed over with an error is released all the same.
ax::AXError takeCopiedValue(AXError result, CFTypeRef copied, std::optional<ax::Value>& out) {
  const auto value = CFRef<CFTypeRef>::adopt(copied);
  if (result != kAXErrorSuccess) return result;
  out = toValue(value.get());
  return result;
}

}  // namespace

bool MacAccessibility::isProcessTrusted() { return AXIsProcessTrusted() != 0; }

ax::Element MacAccessibility::systemWideElement() { return adoptElement(AXUIElementCreateSystemWide()); }

ax::Element MacAccessibility::applicationElement(std::int32_t pid) {
  return adoptElement(AXUIElementCreateApplication(static_cast<pid_t>(pid)));
}

ax::AXError MacAccessibility::copyAttributeValue(const ax::Element& element, std::string_view attribute,
                                                 std::optional<ax::Value>& out) {
  out.reset();
  const AXUIElementRef ref = elementRef(element);
  if (!ref) return kAXErrorIllegalArgument;
  const auto name = makeStringFromUtf8(attribute);
  if (!name) return kAXErrorIllegalArgument;
  CFTypeRef copied = nullptr;
  const AXError result = message([&] { return AXUIElementCopyAttributeValue(ref, name.get(), &copied); });
  return takeCopiedValue(result, copied, out);
}

ax::AXError MacAccessibility::setAttributeValue(const ax::Element& element, std::string_view attribute,
                                                const ax::Value& value) {
  const AXUIElementRef ref = elementRef(element);
  if (!ref) return kAXErrorIllegalArgument;
  const auto name = makeStringFromUtf8(attribute);
  const auto platformValue = fromValue(value);
  if (!name || !platformValue) return kAXErrorIllegalArgument;
  return message([&] { return AXUIElementSetAttributeValue(ref, name.get(), platformValue.get()); });
}

ax::AXError MacAccessibility::isAttributeSettable(const ax::Element& element, std::string_view attribute,
                                                  bool& settable) {
  settable = false;
  const AXUIElementRef ref = elementRef(element);
  if (!ref) return kAXErrorIllegalArgument;
  const auto name = makeStringFromUtf8(attribute);
  if (!name) return kAXErrorIllegalArgument;
  Boolean answer = false;
  const AXError result = message([&] { return AXUIElementIsAttributeSettable(ref, name.get(), &answer); });
  settable = result == kAXErrorSuccess && answer != 0;
  return result;
}

ax::AXError MacAccessibility::copyParameterizedAttributeNames(const ax::Element& element,
                                                              std::optional<ax::Value>& out) {
  out.reset();
  const AXUIElementRef ref = elementRef(element);
  if (!ref) return kAXErrorIllegalArgument;
  CFArrayRef names = nullptr;
  const AXError result = message([&] { return AXUIElementCopyParameterizedAttributeNames(ref, &names); });
  return takeCopiedValue(result, names, out);
}

ax::AXError MacAccessibility::copyParameterizedAttributeValue(const ax::Element& element,
                                                              std::string_view attribute,
                                                              const ax::Value& parameter,
                                                              std::optional<ax::Value>& out) {
  out.reset();
  const AXUIElementRef ref = elementRef(element);
  if (!ref) return kAXErrorIllegalArgument;
  const auto name = makeStringFromUtf8(attribute);
  const auto platformParameter = fromValue(parameter);
  if (!name || !platformParameter) return kAXErrorIllegalArgument;
  CFTypeRef copied = nullptr;
  const AXError result = message(
      [&] { return AXUIElementCopyParameterizedAttributeValue(ref, name.get(), platformParameter.get(), &copied); });
  return takeCopiedValue(result, copied, out);
}

ax::AXError MacAccessibility::getPid(const ax::Element& element, std::int32_t& pid) {
  const AXUIElementRef ref = elementRef(element);
  if (!ref) return kAXErrorIllegalArgument;
  pid_t owner = 0;
  const AXError result = AXUIElementGetPid(ref, &owner);
  if (result == kAXErrorSuccess) pid = static_cast<std::int32_t>(owner);
  return result;
}

std::optional<ax::Value> MacAccessibility::createRangeValue(RangePayload range) {
  // The core asks whether the platform can wrap the range; the value written
  // later is created afresh from the range it carries.
  const CFRange platformRange{static_cast<CFIndex>(range.location), static_cast<CFIndex>(range.length)};
  const auto created = CFRef<AXValueRef>::adopt(AXValueCreate(kAXValueTypeCFRange, &platformRange));
  if (!created) return std::nullopt;
  return ax::Value::makeRange(range);
}

const WindowNumberAccessor* MacAccessibility::lookupWindowNumberAccessor() {
  if (!windowAccessor_) {
    if (void* found = lookUpFunction(kGetWindowSymbol, kHIServicesImage)) {
      windowAccessor_ =
          std::make_unique<MacWindowNumberAccessor>(reinterpret_cast<GetWindowFunction>(found), responsiveness_);
    }
  }
  return windowAccessor_.get();
}

}  // namespace caretaker::platform::macos
