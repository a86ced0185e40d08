#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace caretaker::platform {

enum class EventSourceState : std::int32_t { combinedSessionState = 0, hidSystemState = 1 };
inline constexpr std::int32_t kHIDEventTap = 0;

inline constexpr std::uint64_t kEventFlagMaskShift = 0x20000;
inline constexpr std::uint64_t kEventFlagMaskAlternate = 0x80000;
inline constexpr std::uint64_t kEventFlagMaskCommand = 0x100000;

// An event source; released when the owner drops it.
class EventSource {
 public:
  virtual ~EventSource() = default;
};

// One synthetic keyboard event, not yet posted.
class KeyEvent {
 public:
  virtual ~KeyEvent() = default;
  // Replaces the event's modifier flags.
  virtual void setFlags(std::uint64_t flags) = 0;
  // Attaches UTF-16 code units that the event types instead of its key.
  virtual void setUnicodeString(std::u16string_view units) = 0;
};

class KeyboardEvents {
 public:
  virtual ~KeyboardEvents() = default;
  // Tells the keyboard the text its next events will type, before the
  // source is created, so that a backend that must map keys for the
  // characters first can map them all at once. Does nothing by default.
  virtual void announceText(std::u16string_view) {}
  // An event source for a state, or null when none can be created.
  virtual std::unique_ptr<EventSource> createEventSource(EventSourceState state) = 0;
  // A key-down or key-up event for a virtual key code, or null.
  virtual std::unique_ptr<KeyEvent> createKeyboardEvent(const EventSource& source, std::uint16_t keyCode,
                                                        bool keyDown) = 0;
  // Posts an event to an event tap; false when it could not go out as the
  // key and flags it carries (nothing of it was sent then).
  virtual bool post(KeyEvent& event, std::int32_t tap) = 0;
  // Whether a key is down in a source state.
  virtual bool keyState(EventSourceState state, std::uint16_t keyCode) = 0;
};

}  // namespace caretaker::platform
