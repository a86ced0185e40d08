#include "platform/macos/mac_keyboard_events.h"

#include "platform/macos/cf_ref.h"
#include "platform/macos/sdk/quartz_events.h"

namespace caretaker::platform::macos {
namespace {

class MacEventSource : public EventSource {
 public:
  explicit MacEventSource(CFRef<CGEventSourceRef> ref) : ref_(std::move(ref)) {}
  CGEventSourceRef ref() const { return ref_.get(); }

 private:
  CFRef<CGEventSourceRef> ref_;
};

class MacKeyEvent : public KeyEvent {
 public:
  explicit MacKeyEvent(CFRef<CGEventRef> ref) : ref_(std::move(ref)) {}
  CGEventRef ref() const { return ref_.get(); }

  void setFlags(std::uint64_t flags) override { CGEventSetFlags(ref_.get(), static_cast<CGEventFlags>(flags)); }
  void setUnicodeString(std::u16string_view units) override {
    static_assert(sizeof(UniChar) == sizeof(char16_t));
    CGEventKeyboardSetUnicodeString(ref_.get(), static_cast<UniCharCount>(units.size()),
                                    reinterpret_cast<const UniChar*>(units.data()));
  }

 private:
  CFRef<CGEventRef> ref_;
};

CGEventSourceStateID platformState(EventSourceState state) {
  return static_cast<CGEventSourceStateID>(static_cast<std::int32_t>(state));
}

}  // namespace

std::unique_ptr<EventSource> MacKeyboardEvents::createEventSource(EventSourceState state) {
  auto ref = CFRef<CGEventSourceRef>::adopt(CGEventSourceCreate(platformState(state)));
  if (!ref) return nullptr;
  return std::make_unique<MacEventSource>(std::move(ref));
}

std::unique_ptr<KeyEvent> MacKeyboardEvents::createKeyboardEvent(const EventSource& source, std::uint16_t keyCode,
                                                                 bool keyDown) {
  const auto* macSource = dynamic_cast<const MacEventSource*>(&source);
  auto ref = CFRef<CGEventRef>::adopt(
      CGEventCreateKeyboardEvent(macSource ? macSource->ref() : nullptr, static_cast<CGKeyCode>(keyCode), keyDown));
  if (!ref) return nullptr;
  return std::make_unique<MacKeyEvent>(std::move(ref));
}

bool MacKeyboardEvents::post(KeyEvent& event, std::int32_t tap) {
  auto* macEvent = dynamic_cast<MacKeyEvent*>(&event);
  if (!macEvent) return false;
  // A Quartz event carries its own flags: it always goes out as it is.
  CGEventPost(static_cast<CGEventTapLocation>(tap), macEvent->ref());
  return true;
}

bool MacKeyboardEvents::keyState(EventSourceState state, std::uint16_t keyCode) {
  return CGEventSourceKeyState(platformState(state), static_cast<CGKeyCode>(keyCode));
}

}  // namespace caretaker::platform::macos
