#pragma once

#include "platform/keyboard_events.h"

namespace caretaker::platform::macos {

// Quartz keyboard events: a source and its events each hold one platform
// reference, given back when the owner drops them.
class MacKeyboardEvents : public KeyboardEvents {
 public:
  std::unique_ptr<EventSource> createEventSource(EventSourceState state) override;
  std::unique_ptr<KeyEvent> createKeyboardEvent(const EventSource& source, std::uint16_t keyCode,
                                                bool keyDown) override;
  bool post(KeyEvent& event, std::int32_t tap) override;
  bool keyState(EventSourceState state, std::uint16_t keyCode) override;
};

}  // namespace caretaker::platform::macos
