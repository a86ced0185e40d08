#pragma once

// How the core's virtual key codes, modifier flags and typed characters
// become X keysyms. Pure data and functions: no display involved.

#include <array>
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
// Control+Shift+V, and so is the plain paste (Command+V) in a terminal.
// Nothing for a key code outside the table.
std::optional<KeyChord> chordFor(std::uint16_t keyCode, std::uint64_t flags, bool terminal = false);

// Whether pressing the key of a keysym toggles a lock (Caps Lock, Shift
// Lock, Num Lock, Scroll Lock).
bool isLockKey(KeySym keysym);

// The modifier keys held down in `keymap` (XQueryKeymap's bit per keycode)
// that must be let go of before the helper's own keys: every keycode of the
// modifier map except lock keys, whose lock would flip when put back. In
// modifier-map order, each once.
std::vector<unsigned char> heldModifierKeys(const std::array<unsigned char, 32>& keymap,
                                            const std::vector<unsigned char>& modifierKeycodes,
                                            const std::vector<unsigned char>& lockKeycodes);

// Whether a keyboard's effective modifiers (base, latched and locked) leave
// a key bare: nothing but Caps Lock's and Num Lock's modifiers.
bool modifiersLeaveKeysBare(unsigned effectiveMods, unsigned numLockMask);

// Whether a character the keyboard's own map has at a key's first level can
// be typed with that key: no modifier in effect but Num Lock's. Caps Lock
// would make capitals of letters, and not alike in every client.
bool ownKeysTypeAsMapped(unsigned effectiveMods, unsigned numLockMask);

// The keysym that types a code point: Latin-1 characters are their own
// keysyms, other characters U+0100 and above 0x01000000 + code point, and
// the control characters that have keys (backspace, tab, newline, return,
// escape, delete) those keys.
KeySym keysymForCodePoint(char32_t codePoint);

// The code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::vector<char32_t> codePointsOf(std::u16string_view units);

}  // namespace caretaker::platform::linux_desktop
