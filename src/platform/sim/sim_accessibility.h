#pragma once

#include <memory>
#include <string>

#include "platform/accessibility_api.h"
#include "platform/sim/sim_state.h"

namespace caretaker::platform::sim {

// An element of the simulated desktop: its id in the scene.
class SimElementHandle : public ax::ElementHandle {
 public:
  explicit SimElementHandle(std::string id) : id(std::move(id)) {}
  std::string id;
};

// The id behind a handle; empty for a null or foreign handle.
std::string elementId(const ax::Element& element);

class SimAccessibility : public AccessibilityApi, private WindowNumberAccessor {
 public:
  explicit SimAccessibility(SimState& state) : state_(state) {}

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
  bool callsWentUnanswered() const override { return unanswered_; }

 private:
  // Error -25204 (cannot complete) stands for an application that did not
  // answer in time: the run remembers it, as it would on the desktop.
  ax::AXError noted(ax::AXError result);
  ax::AXError readAttribute(const ax::Element& element, std::string_view attribute, std::optional<ax::Value>& out);
  ax::AXError windowNumber(const ax::Element& element, std::uint32_t* out) const override;
  ax::AXError valueFromScene(const json& v, std::optional<ax::Value>& out);
  ax::AXError writeText(SimElement& e, std::string_view attribute, const ax::Value& value);
  ax::AXError writeSelection(SimElement& e, const ax::Value& value);
  bool manualAccessibilityOn(std::int32_t pid);

  SimState& state_;
  bool unanswered_ = false;
};

}  // namespace caretaker::platform::sim
