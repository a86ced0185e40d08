#include "platform/macos/ax_values.h"

#include <utility>
#include <vector>

#include "platform/macos/appkit_bridge.h"
#include "platform/macos/cf_text.h"
#include "platform/macos/mac_element.h"
#include "platform/macos/sdk/accessibility.h"

namespace caretaker::platform::macos {
namespace {

// Values nest only as arrays; another application decides how deep. Below
// this depth an array is kept as its description.
constexpr int kMaxNesting = 16;

// What a lenient read shows for an object that is not a string: its own
// description. (CFCopyDescription would give the debugging form, which holds
// the object's address and so changes from run to run.)
std::u16string describe(CFTypeRef object) {
  const auto description = CFRef<CFStringRef>::adopt(appkit::copyObjectDescription(object));
  return toText(description.get());
}

template <typename From>
CFRef<CFTypeRef> asTypeRef(CFRef<From> ref) {
  return CFRef<CFTypeRef>::adopt(ref.release());
}

ax::Value rangeValue(AXValueRef object) {
  ax::Value value = ax::Value::makeRange({0, 0});
  const AXValueType type = AXValueGetType(object);
  value.axValueType = static_cast<std::int32_t>(type);
  value.rangeExtractable = false;
  if (type == kAXValueTypeCFRange) {
    CFRange range{0, 0};
    if (AXValueGetValue(object, kAXValueTypeCFRange, &range)) {
      value.range = RangePayload{range.location, range.length};
      value.rangeExtractable = true;
    }
  }
  return value;
}

std::optional<ax::Value> convert(CFTypeRef object, int depth) {
  if (!object) return std::nullopt;
  const CFTypeID type = CFGetTypeID(object);
  if (type == CFStringGetTypeID()) return ax::Value::makeString(toText(static_cast<CFStringRef>(object)));
  if (type == AXUIElementGetTypeID()) {
    return ax::Value::makeElement(adoptElement(static_cast<AXUIElementRef>(CFRetain(object))));
  }
  if (type == CFAttributedStringGetTypeID()) {
    // The plain string belongs to the attributed string (Get rule).
    return ax::Value::makeAttributedString(
        toText(CFAttributedStringGetString(static_cast<CFAttributedStringRef>(object))));
  }
  ax::Value value;
  if (type == CFBooleanGetTypeID()) {
    value = ax::Value::makeBoolean(CFBooleanGetValue(static_cast<CFBooleanRef>(object)) != 0);
  } else if (type == CFNumberGetTypeID()) {
    double number = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(object), kCFNumberDoubleType, &number);
    value = ax::Value::makeNumber(number);
  } else if (type == AXValueGetTypeID()) {
    value = rangeValue(static_cast<AXValueRef>(object));
  } else if (type == CFArrayGetTypeID() && depth < kMaxNesting) {
    const auto array = static_cast<CFArrayRef>(object);
    const CFIndex count = CFArrayGetCount(array);
    std::vector<ax::Value> members;
    members.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (CFIndex i = 0; i < count; ++i) {
      if (auto member = convert(CFArrayGetValueAtIndex(array, i), depth + 1)) members.push_back(std::move(*member));
    }
    value = ax::Value::makeArray(std::move(members));
  } else {
    value = ax::Value::makeOther({});
  }
  value.description = describe(object);
  return value;
}

}  // namespace

std::optional<ax::Value> toValue(CFTypeRef object) { return convert(object, 0); }

CFRef<CFTypeRef> fromValue(const ax::Value& value) {
  switch (value.kind) {
    case ax::Value::Kind::string:
      return asTypeRef(makeString(value.text()));
    case ax::Value::Kind::boolean:
      return CFRef<CFTypeRef>::retain(value.boolean ? kCFBooleanTrue : kCFBooleanFalse);
    case ax::Value::Kind::element:
      return CFRef<CFTypeRef>::retain(elementRef(value.element));
    case ax::Value::Kind::rangeValue: {
      if (value.axValueType != static_cast<std::int32_t>(kAXValueTypeCFRange) || !value.rangeExtractable) return {};
      const CFRange range{static_cast<CFIndex>(value.range.location), static_cast<CFIndex>(value.range.length)};
      return CFRef<CFTypeRef>::adopt(AXValueCreate(kAXValueTypeCFRange, &range));
    }
    default:
      return {};
  }
}

}  // namespace caretaker::platform::macos
