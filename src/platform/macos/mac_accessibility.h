#pragma once

#include <memory>
#include <utility>

#include "platform/accessibility_api.h"
#include "platform/macos/window_number_lookup.h"

namespace caretaker::platform::macos {

// The accessibility API of HIServices. Attribute names become platform
// strings for the length of one call; every object a call hands over is
// converted and given back before the call returns, so that only element
// handles keep references beyond it. Every element carries the messaging
// timeout, and every call that needs an answer from an application is
// watched (ApplicationResponsiveness).
class MacAccessibility : public AccessibilityApi {
 public:
  bool isProcessTrusted() override;
  ax::Element systemWideElement() override;
  ax::Element applicationElement(std::int32_t pid) override;
  ax::AXError copyAttributeValue(const ax::Element& element, std::string_view attribute,
                                 std::optional<ax::Value>& out) override;
  ax::AXError setAttributeValue(const ax::Element& element, std::string_view attribute,
                                const ax::Value& value) override;
  ax::AXError isAttributeSettable(const ax::Element& element, std::string_view attribute, bool& settable) override;
  ax::AXError copyParameterizedAttributeNames(const ax::Element& element, std::optional<ax::Value>& out) override;
  ax::AXError copyParameterizedAttributeValue(const ax::Element& element, std::string_view attribute,
                                              const ax::Value& parameter, std::optional<ax::Value>& out) override;
  ax::AXError getPid(const ax::Element& element, std::int32_t& pid) override;
  std::optional<ax::Value> createRangeValue(RangePayload range) override;
  const WindowNumberAccessor* lookupWindowNumberAccessor() override;
  bool callsWentUnanswered() const override { return responsiveness_.wentUnanswered(); }

 private:
  template <typename Call>
  AXError message(Call&& call) {
    return responsiveness_.message(std::forward<Call>(call));
  }

  ApplicationResponsiveness responsiveness_;
  std::unique_ptr<MacWindowNumberAccessor> windowAccessor_;
};

}  // namespace caretaker::platform::macos
