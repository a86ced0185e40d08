#pragma once

// How the core's virtual key codes, modifier flags and typed characters
// become X keysyms. Pure data and functions: no display involved.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace caretaker::platform::linux_desktop {

using KeySym = unsigned long;  // an X11 KeySym

// The keysym of a virtual key code (letters as lower case), or nothing for
// a code outside the table.
std::optional<KeySym> keysymForVirtualKey(std::uint16_t keyCode);

// A key with the modifier keys held around it.
struct KeyChord {
  KeySym key = 0;
  std::vector<KeySym> modifiers;  // pressed in order, released in reverse
};

// The chord a key code with flags means on Linux: Command is Control, Option
// is Alt, Shift is Shift; paste and match style (Command+Option+Shift+V) is
// Control+Shift+V. Nothing for a key code outside the table.
std::optional<KeyChord> chordFor(std::uint16_t keyCode, std::uint64_t flags);

// The keysym that types a code point: Latin-1 characters are their own
// keysyms, other characters U+0100 and above 0x01000000 + code point, and
// the control characters that have keys (backspace, tab, newline, return,
// escape, delete) those keys.
KeySym keysymForCodePoint(char32_t codePoint);

// The code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::vector<char32_t> codePointsOf(std::u16string_view units);

}  // namespace caretaker::platform::linux_desktop
