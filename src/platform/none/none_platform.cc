#include "platform/none/none_platform.h"

#include "platform/linux_process_info.h"
#include "platform/system_clock.h"

namespace caretaker::platform::none {
namespace {

class NoneAccessibility : public AccessibilityApi {
 public:
  bool isProcessTrusted() override { return false; }
  ax::Element systemWideElement() override { return std::make_shared<ax::ElementHandle>(); }
  ax::Element applicationElement(std::int32_t) override { return std::make_shared<ax::ElementHandle>(); }
  ax::AXError copyAttributeValue(const ax::Element&, std::string_view, std::optional<ax::Value>& out) override {
    out.reset();
    return ax::kAXErrorAPIDisabled;
  }
  ax::AXError setAttributeValue(const ax::Element&, std::string_view, const ax::Value&) override {
    return ax::kAXErrorAPIDisabled;
  }
  ax::AXError isAttributeSettable(const ax::Element&, std::string_view, bool& settable) override {
    settable = false;
    return ax::kAXErrorAPIDisabled;
  }
  ax::AXError copyParameterizedAttributeNames(const ax::Element&, std::optional<ax::Value>& out) override {
    out.reset();
    return ax::kAXErrorAPIDisabled;
  }
  ax::AXError copyParameterizedAttributeValue(const ax::Element&, std::string_view, const ax::Value&,
                                              std::optional<ax::Value>& out) override {
    out.reset();
    return ax::kAXErrorAPIDisabled;
  }
  ax::AXError getPid(const ax::Element&, std::int32_t&) override { return ax::kAXErrorAPIDisabled; }
  std::optional<ax::Value> createRangeValue(RangePayload range) override { return ax::Value::makeRange(range); }
  const WindowNumberAccessor* lookupWindowNumberAccessor() override { return nullptr; }
};

class NoneWorkspace : public Workspace {
 public:
  std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
  std::optional<RunningApplication> runningApplication(std::int32_t) override { return std::nullopt; }
};

class NoneSecureInput : public SecureInput {
 public:
  bool isSecureEventInputEnabled() override { return false; }
};

class NonePasteboard : public Pasteboard {
 public:
  std::int64_t prepareForNewContentsCurrentHostOnly() override { return 0; }
  bool setString(std::u16string_view, std::string_view) override { return false; }
  bool setData(std::string_view, std::string_view) override { return false; }
  std::optional<std::vector<std::string>> types() override { return std::nullopt; }
  std::optional<std::u16string> stringForType(std::string_view) override { return std::nullopt; }
};

class NoneKeyboardEvents : public KeyboardEvents {
 public:
  std::unique_ptr<EventSource> createEventSource(EventSourceState) override { return nullptr; }
  std::unique_ptr<KeyEvent> createKeyboardEvent(const EventSource&, std::uint16_t, bool) override { return nullptr; }
  bool post(KeyEvent&, std::int32_t) override { return true; }
  bool keyState(EventSourceState, std::uint16_t) override { return false; }
};

class NoneHidSystem : public HidSystem {
 public:
  std::uint32_t getMatchingService(std::string_view) override { return 0; }
  std::int32_t open(std::uint32_t, std::uint32_t, std::uint32_t&) override { return -536870160; }
  std::int32_t getModifierLockState(std::uint32_t, std::int32_t, bool&) override { return -536870160; }
  std::int32_t setModifierLockState(std::uint32_t, std::int32_t, bool) override { return -536870160; }
  void close(std::uint32_t) override {}
  void release(std::uint32_t) override {}
};

class NonePlatform : public Platform {
 public:
  explicit NonePlatform(const std::string& argument0) : process_(argument0) {}
  AccessibilityApi& accessibility() override { return accessibility_; }
  Workspace& workspace() override { return workspace_; }
  ProcessInfo& process() override { return process_; }
  SecureInput& secureInput() override { return secureInput_; }
  Pasteboard& pasteboard() override { return pasteboard_; }
  KeyboardEvents& keyboard() override { return keyboard_; }
  HidSystem& hid() override { return hid_; }
  Clock& clock() override { return clock_; }

 private:
  NoneAccessibility accessibility_;
  NoneWorkspace workspace_;
  LinuxProcessInfo process_;
  NoneSecureInput secureInput_;
  NonePasteboard pasteboard_;
  NoneKeyboardEvents keyboard_;
  NoneHidSystem hid_;
  SystemClock clock_;
};

}  // namespace

std::unique_ptr<Platform> makeNonePlatform(const std::string& argument0) {
  return std::make_unique<NonePlatform>(argument0);
}

}  // namespace caretaker::platform::none
