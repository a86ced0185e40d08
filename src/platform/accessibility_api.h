#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vocabulary/element.h"
#include "vocabulary/value.h"

namespace caretaker::platform {

// The private accessor that maps a window element to the window server's
// window number. Backends without window numbers have none.
class WindowNumberAccessor {
 public:
  virtual ~WindowNumberAccessor() = default;
  // Writes the element's window number to `out` (left untouched on failure);
  // returns 0 on success or an accessibility error code.
  virtual ax::AXError windowNumber(const ax::Element& element, std::uint32_t* out) const = 0;
};

// The accessibility API as the helper uses it. Attribute names are the
// platform's names ("AXValue"). No call throws; failures are error codes.
class AccessibilityApi {
 public:
  virtual ~AccessibilityApi() = default;

  // Whether this process is trusted to use the API.
  virtual bool isProcessTrusted() = 0;
  // The system-wide element; never null.
  virtual ax::Element systemWideElement() = 0;
  // The application element of a process id; never null (it may be dead).
  virtual ax::Element applicationElement(std::int32_t pid) = 0;
  // Copies an attribute's value into `out`. A value is present only on 0.
  virtual ax::AXError copyAttributeValue(const ax::Element& element, std::string_view attribute,
                                         std::optional<ax::Value>& out) = 0;
  // Writes an attribute. 0 on success.
  virtual ax::AXError setAttributeValue(const ax::Element& element, std::string_view attribute,
                                        const ax::Value& value) = 0;
  // Whether an attribute can be written; `settable` is meaningful only on 0.
  virtual ax::AXError isAttributeSettable(const ax::Element& element, std::string_view attribute,
                                          bool& settable) = 0;
  // The parameterized attribute names, as a value (normally an array of strings).
  virtual ax::AXError copyParameterizedAttributeNames(const ax::Element& element,
                                                      std::optional<ax::Value>& out) = 0;
  // Copies a parameterized attribute's value for a parameter.
  virtual ax::AXError copyParameterizedAttributeValue(const ax::Element& element,
                                                      std::string_view attribute,
                                                      const ax::Value& parameter,
                                                      std::optional<ax::Value>& out) = 0;
  // The owning process of an element; `pid` is left untouched on failure.
  virtual ax::AXError getPid(const ax::Element& element, std::int32_t& pid) = 0;
  // Wraps a range as a range value of type CFRange; nothing when it cannot.
  virtual std::optional<ax::Value> createRangeValue(RangePayload range) = 0;
  // Looks up the private window-number accessor. Called at most once per
  // process (callers cache the answer, none included).
  virtual const WindowNumberAccessor* lookupWindowNumberAccessor() = 0;
  // Whether a call of this run went unanswered: an application did not reply
  // in time, or the run's time was up before it could be asked. From then on
  // a failed read says that nothing could be read, not what the application
  // holds. False where every call answers.
  virtual bool callsWentUnanswered() const { return false; }
  // A description of `element` follows: many of its attributes, read one by
  // one. A backend may ask the application for them all at once beforehand;
  // no answer depends on it.
  virtual void prepareToDescribe(const ax::Element& element) { (void)element; }
};

}  // namespace caretaker::platform
