#pragma once

// Quartz Event Services (CoreGraphics): event sources, keyboard events with
// flags and Unicode strings, posting to an event tap, key state; and the
// window server's window numbers.

#include <cstdint>

#include "platform/macos/sdk_decls/core_foundation.h"

extern "C" {

typedef struct __CGEvent* CGEventRef;
typedef struct __CGEventSource* CGEventSourceRef;
typedef std::uint16_t CGKeyCode;
typedef std::uint64_t CGEventFlags;
typedef std::uint32_t CGWindowID;

enum CGEventSourceStateID : std::int32_t {
  kCGEventSourceStateCombinedSessionState = 0,
  kCGEventSourceStateHIDSystemState = 1,
};

enum CGEventTapLocation : std::uint32_t {
  kCGHIDEventTap = 0,
};

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID);
bool CGEventSourceKeyState(CGEventSourceStateID stateID, CGKeyCode key);
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown);
void CGEventSetFlags(CGEventRef event, CGEventFlags flags);
void CGEventKeyboardSetUnicodeString(CGEventRef event, UniCharCount stringLength, const UniChar* unicodeString);
void CGEventPost(CGEventTapLocation tap, CGEventRef event);

}  // extern "C"
