#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard_events.h"

namespace caretaker::platform::linux_desktop {

// A source of the Linux keyboards: nothing to hold, the keyboard itself
// knows where its keys go.
class KeyEventSource : public EventSource {};

// A key as the core built it, sent by the keyboard only when posted: its
// virtual key code, direction, modifier flags and Unicode string.
class KeyEventRecord : public KeyEvent {
 public:
  KeyEventRecord(std::uint16_t keyCode, bool down) : keyCode(keyCode), down(down) {}
  void setFlags(std::uint64_t value) override { flags = value; }
  void setUnicodeString(std::u16string_view value) override { units.assign(value); }

  std::uint16_t keyCode;
  bool down;
  std::uint64_t flags = 0;
  std::u16string units;
};

}  // namespace caretaker::platform::linux_desktop
