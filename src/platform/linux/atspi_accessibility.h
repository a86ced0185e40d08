#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/accessibility_api.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_calls.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_offsets.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/atspi_toolkits.h"
#include "platform/linux/window_hint.h"

namespace caretaker::platform::linux_desktop {

// The accessibility API over AT-SPI2, spoken with libdbus on the
// accessibility bus only: no peer-to-peer connection to any application, no
// event registration, every call bounded (callWaitMs), and an application
// that once failed to answer in time is not waited for again.
class AtspiAccessibility : public AccessibilityApi, private WindowNumberAccessor {
 public:
  // Connects to the accessibility bus at AT_SPI_BUS_ADDRESS, else at the address the session
  // bus's org.a11y.Bus GetAddress answers; null when there is no bus or its registry does not
  // answer. With `readsFocus` (a run about the focused element, which reads whether the
  // accessibility bridge is on), the bridge's status is asked ahead on the session bus.
  static std::unique_ptr<AtspiAccessibility> connect(WindowSystemHooks hooks = {}, bool readsFocus = false);
  // The window system's answers, for a connection made before the window
  // system's own (both are made at once). Set before the first read.
  void useWindowSystem(WindowSystemHooks hooks) { hooks_ = std::move(hooks); }
  // The name of the application with this pid (the AT-SPI application's name), for the workspace.
  std::optional<std::u16string> applicationName(std::int32_t pid);
  // D-Bus round trips made so far on both buses (for measurements).
  int roundTrips() const;
  // The accessibility bus connection, for the backend's own probes.
  DbusLink& bus() { return *bus_; }
  // Forgets every answer that may change while the run goes on (see
  // MomentReads): the next read of each asks the application again. Writes
  // and the start of a focus lookup attempt call it here; whoever pauses the
  // run calls it too.
  void forgetMomentReads();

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
  bool callsWentUnanswered() const override { return bus_->wentUnanswered(); }
  // Sends together the questions every description of an accessible asks
  // and this run has not asked yet: its role, properties, states, role name
  // and interfaces, and the text and selection count of a field that is
  // not a password field. Each answer is then taken by the read that wants it.
  void prepareToDescribe(const ax::Element& element) override;

 private:
  AtspiAccessibility(std::unique_ptr<DbusLink> bus, std::unique_ptr<DbusLink> session, WindowSystemHooks hooks);

  ax::AXError windowNumber(const ax::Element& element, std::uint32_t* out) const override;

  ax::Element wrap(const ObjectRef& ref);
  std::optional<ObjectRef> applicationOf(std::int32_t pid);
  ax::AXError desktopAttribute(std::string_view attribute, std::optional<ax::Value>& out);
  ax::AXError applicationAttribute(const AtspiElement& app, std::string_view attribute, std::optional<ax::Value>& out);
  ax::AXError objectAttribute(const AtspiElement& e, std::string_view attribute, std::optional<ax::Value>& out);
  ax::AXError textAttribute(const AtspiElement& e, std::string_view attribute, std::optional<ax::Value>& out);

  // What never changes for a living accessible, asked at most once per run:
  // a run lasts tens of milliseconds and walks the same ancestors several
  // times (describing the element, its window, its ancestors' roles). States
  // and text are kept for a moment only (MomentReads).
  struct ObjectFacts {
    std::optional<std::vector<std::string>> interfaces;
    std::optional<RoleAnswer> role;
    std::optional<ObjectRef> parent;
    std::optional<std::string> roleName;  // localized: follows the role
    std::optional<std::uint32_t> windowId;  // of a top-level accessible
    // The identifier a developer gave it, or nothing when it has none.
    std::optional<std::optional<std::string>> identifier;
    // Properties it does not have, with the error asking for one gave.
    std::map<std::string, ax::AXError> missing;
  };
  ObjectFacts& factsOf(const ObjectRef& ref);
  // Whether the accessible lists the interface (GetInterfaces, once).
  Answer<bool> hasInterface(const ObjectRef& ref, const char* interface);
  // Success when the accessible has the interface, kAXErrorAttributeUnsupported
  // when it lacks it, else the error that asking gave.
  ax::AXError requireInterface(const ObjectRef& ref, const char* interface);
  // The role number (GetRole), or the name where the toolkit has no number.
  Answer<RoleAnswer> roleOf(const ObjectRef& ref);
  Answer<ObjectRef> parentOf(const ObjectRef& ref);
  // The window above the accessible from the roles and parents this run
  // already knows, asking nothing; nothing where the climb is not known.
  std::optional<ObjectRef> knownWindowOf(const ObjectRef& ref);
  // Whether the accessible is a password field; one whose role cannot be
  // read counts as one, so that its text is never read or written.
  bool isSecure(const ObjectRef& ref);

  // How the application on `bus` exposes text, by its toolkit; once per bus.
  const ToolkitTextRules& rulesOf(const std::string& bus);
  // The field's text and offset unit; never for a password field, and an
  // error when the toolkit's answers disagree with each other.
  Answer<FieldText> fieldTextOf(const ObjectRef& ref);
  // The end offset of the call that reads a whole text on this toolkit.
  static std::int32_t wholeTextEnd(const ToolkitTextRules& rules);
  Answer<FieldText> readFieldText(const ObjectRef& ref, const ToolkitTextRules& rules);
  // Asks `done` again every few milliseconds until it answers true or a
  // short, fixed time has passed.
  void settle(const std::function<bool()>& done);
  // The first selection, else the caret as an empty range, in the toolkit's
  // offsets [start, end); and how many selections there are.
  struct RawSelection {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int32_t count = 0;
  };
  Answer<RawSelection> rawSelectionOf(const ObjectRef& ref);
  // The same, kept for the moment (readers that wait for a change call
  // rawSelectionOf itself).
  Answer<RawSelection> selectionNow(const ObjectRef& ref);
  // The selection as a UTF-16 range over `field`; an error where the
  // toolkit's answer cannot be placed exactly.
  Answer<RangePayload> selectionOf(const ObjectRef& ref, const FieldText& field);
  // After a selection write in a toolkit that applies it later, waits
  // (bounded) until the field shows it; `trustSelection` false where the
  // toolkit's selection answers are wrong for this text.
  void awaitSelection(const ObjectRef& ref, const ToolkitSpan& span, bool trustSelection);

  // The application of the front window: its accessible root, or only its
  // pid (empty ref) when it is not on the accessibility bus.
  struct FrontApplication {
    ObjectRef ref;
    std::int32_t pid = 0;  // 0 when found without the window system
  };
  Answer<FrontApplication> focusedApplication();
  Answer<ObjectRef> focusedWindowOf(const ObjectRef& app);
  Answer<ObjectRef> focusedElementIn(const ObjectRef& root);
  // The focused element below `root` by a bounded walk (walkForFocus in
  // atspi_focus_walk.h), for toolkits without the Collection interface.
  Answer<ObjectRef> walkForFocus(const ObjectRef& root);
  // Of several focused accessibles (a browser marks the document focused
  // along with the field in it), the one no other is inside of.
  Answer<ObjectRef> innermostOf(const std::vector<ObjectRef>& matches);
  Answer<ObjectRef> windowOf(const AtspiElement& e);

  Answer<bool> bridgeEnabled();
  ax::AXError setBridgeEnabled(bool on);

  ax::AXError writeSelectedText(const AtspiElement& e, const ax::Value& value);
  ax::AXError writeSelectedRange(const AtspiElement& e, const ax::Value& value);

  // Answers that may change while the run goes on, kept for one moment of
  // it. A run asks the same accessible the same things many times within a
  // few milliseconds (each attribute of a description is a separate read,
  // and the value, selection and caret all come from the same text), and
  // nothing the helper does changes them in between. A moment ends, and
  // every answer is asked afresh, where something may have changed:
  //   - after any write (text, selection, caret, the bridge switch): the
  //     read-back and the verification see the field as it is now;
  //   - when a focus lookup starts an attempt (systemWideElement, after the
  //     run's first, which is in the moment the run began with): each
  //     attempt finds the focus anew;
  //   - when the run pauses (the platform's clock): the read-backs and each
  //     verification attempt after the first follow a pause.
  // Where a reader itself waits for a change (a toolkit that applies a
  // selection later, text that arrives a moment late) it asks directly.
  // Role (and its localized name), interfaces, parent, identifier and the
  // properties it lacks never change for a living accessible and are kept
  // for the whole run (ObjectFacts). Only answers are kept: a call that
  // failed is asked again.
  using ObjectKey = std::pair<std::string, std::string>;
  struct MomentReads {
    std::map<ObjectKey, StateSet> states;
    std::map<ObjectKey, FieldText> texts;
    std::map<ObjectKey, RawSelection> selections;
    std::map<std::pair<ObjectKey, std::string>, std::string> strings;  // by "interface.property"
    std::map<ObjectKey, std::map<std::string, std::string>> attributes;
    std::map<ObjectKey, std::vector<ObjectRef>> children;
    std::map<ObjectKey, ScreenRect> extents;
    std::set<ObjectKey> allAsked;                // Accessible properties fetched together
  };
  // Whether askAll(ref) would still ask in this moment.
  bool getAllDue(const ObjectRef& ref);
  // Asks for every Accessible property of `ref` at once, once per moment,
  // where the toolkit answers that (ToolkitTextRules::answersGetAll) and
  // the application has not refused one (noGetAll_).
  void askAll(const ObjectRef& ref);
  Answer<StateSet> statesOf(const ObjectRef& ref);
  Answer<std::string> stringOf(const ObjectRef& ref, const char* interface, const char* property);
  Answer<std::vector<ObjectRef>> childrenOf(const ObjectRef& ref);
  Answer<std::map<std::string, std::string>> attributesOf(const ObjectRef& ref);
  Answer<ScreenRect> extentsOf(const ObjectRef& ref);
  Answer<std::string> roleNameOf(const ObjectRef& ref);

  std::unique_ptr<DbusLink> bus_;
  // The session bus, for the accessibility status (AXManualAccessibility):
  // connected at its first use unless the address was asked there. Null when
  // there is none: then no status.
  DbusLink* session();
  std::unique_ptr<DbusLink> session_;
  bool sessionTried_ = false;
  AtspiCalls calls_;
  WindowSystemHooks hooks_;
  std::map<std::int32_t, ObjectRef> applications_;
  std::map<std::pair<std::string, std::string>, ObjectFacts> facts_;
  std::map<std::string, ToolkitTextRules> rules_;
  MomentReads moment_;
  std::set<std::string> noGetAll_;  // buses whose applications refused a GetAll
  bool lookupStarted_ = false;
};

}  // namespace caretaker::platform::linux_desktop
