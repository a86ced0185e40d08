#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/accessibility_api.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_calls.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/window_hint.h"

namespace caretaker::platform::linux_desktop {

// The accessibility API over AT-SPI2, spoken with libdbus on the
// accessibility bus only: no peer-to-peer connection to any application, no
// event registration, every call bounded (kCallTimeoutMs), and an application
// that once failed to answer in time is not waited for again.
class AtspiAccessibility : public AccessibilityApi, private WindowNumberAccessor {
 public:
  // Connects to the accessibility bus (address from the session bus's org.a11y.Bus GetAddress,
  // or AT_SPI_BUS_ADDRESS); null when there is no bus or its registry does not answer.
  static std::unique_ptr<AtspiAccessibility> connect(WindowSystemHooks hooks);
  // The name of the application with this pid (the AT-SPI application's name), for the workspace.
  std::optional<std::u16string> applicationName(std::int32_t pid);
  // D-Bus round trips made so far on both buses (for measurements).
  int roundTrips() const;
  // The accessibility bus connection, for the backend's own probes.
  DbusLink& bus() { return *bus_; }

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

 private:
  AtspiAccessibility(std::unique_ptr<DbusLink> bus, std::unique_ptr<DbusLink> session, WindowSystemHooks hooks);

  ax::AXError windowNumber(const ax::Element& element, std::uint32_t* out) const override;

  // A text field's contents with the toolkit's offset units.
  struct TextState {
    std::u16string text;
    ToolkitUnits units;
  };

  ax::Element wrap(const ObjectRef& ref);
  std::optional<ObjectRef> applicationOf(std::int32_t pid);
  ax::AXError desktopAttribute(std::string_view attribute, std::optional<ax::Value>& out);
  ax::AXError applicationAttribute(const AtspiElement& app, std::string_view attribute, std::optional<ax::Value>& out);
  ax::AXError objectAttribute(const AtspiElement& e, std::string_view attribute, std::optional<ax::Value>& out);
  ax::AXError textAttribute(const AtspiElement& e, std::string_view attribute, std::optional<ax::Value>& out);

  Answer<std::string> roleNameOf(const AtspiElement& e);
  Answer<bool> hasInterface(const AtspiElement& e, const char* interface);
  ToolkitUnits unitsOf(const std::string& bus);
  Answer<TextState> textOf(const AtspiElement& e);
  // The first selection, else the caret as an empty range; toolkit units.
  Answer<std::pair<std::int32_t, std::int32_t>> selectionOf(const AtspiElement& e);
  RangePayload toUtf16(const TextState& t, std::int64_t start, std::int64_t end) const;
  std::pair<std::int64_t, std::int64_t> fromUtf16(const TextState& t, RangePayload range) const;

  // The application of the front window: its accessible root, or only its
  // pid (empty ref) when it is not on the accessibility bus.
  struct FrontApplication {
    ObjectRef ref;
    std::int32_t pid = 0;  // 0 when found without the window system
  };
  Answer<FrontApplication> focusedApplication();
  Answer<ObjectRef> focusedWindowOf(const ObjectRef& app);
  Answer<ObjectRef> focusedElementIn(const ObjectRef& root);
  Answer<ObjectRef> windowOf(const AtspiElement& e);

  Answer<bool> bridgeEnabled();
  ax::AXError setBridgeEnabled(bool on);

  ax::AXError writeSelectedText(const AtspiElement& e, const ax::Value& value);
  ax::AXError writeSelectedRange(const AtspiElement& e, const ax::Value& value);

  std::unique_ptr<DbusLink> bus_;
  std::unique_ptr<DbusLink> session_;  // may be null: then no bus status
  AtspiCalls calls_;
  WindowSystemHooks hooks_;
  std::map<std::int32_t, ObjectRef> applications_;
  // An accessible's role and parent, asked once per run: a run lasts tens of
  // milliseconds and walks the same ancestors several times (describing the
  // element, its window, its ancestors' roles), while toolkits change
  // neither for a living object. States and text are always asked afresh.
  std::map<std::pair<std::string, std::string>, std::string> roleNames_;
  std::map<std::pair<std::string, std::string>, ObjectRef> parents_;
  Answer<std::string> roleNameAt(const ObjectRef& ref);
  Answer<ObjectRef> parentOf(const ObjectRef& ref);
  std::map<std::string, ToolkitUnits> units_;
};

}  // namespace caretaker::platform::linux_desktop
