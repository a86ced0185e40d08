/*
 * Maps key codes, modifier flags and text to X keysyms by searching small constant tables from
 * front to back. A key code first needs a base key; a shortcut override may then replace the whole
 * chord, and otherwise each flag adds its own modifier. Separate helpers judge modifier state that
 * the caller passes in, and split UTF-16 into code points, the form in which characters are looked
 * up as keysyms. Nothing is kept between calls, so the functions need no order among themselves.
 */
#include "platform/linux/x11_key_map.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/keyboard_events.h"

namespace caretaker::platform::linux_desktop {
namespace {

// Virtual key codes of the ANSI layout and the named keys, by position.
constexpr std::array<std::pair<std::uint16_t, KeySym>, 72> kVirtualKeys{{
    {0, XK_a},          {1, XK_s},         {2, XK_d},          {3, XK_f},          {4, XK_h},
    {5, XK_g},          {6, XK_z},         {7, XK_x},          {8, XK_c},          {9, XK_v},
    {11, XK_b},         {12, XK_q},        {13, XK_w},         {14, XK_e},         {15, XK_r},
    {16, XK_y},         {17, XK_t},        {18, XK_1},         {19, XK_2},         {20, XK_3},
    {21, XK_4},         {22, XK_6},        {23, XK_5},         {24, XK_equal},     {25, XK_9},
    {26, XK_7},         {27, XK_minus},    {28, XK_8},         {29, XK_0},         {30, XK_bracketright},
    {31, XK_o},         {32, XK_u},        {33, XK_bracketleft}, {34, XK_i},       {35, XK_p},
    {36, XK_Return},    {37, XK_l},        {38, XK_j},         {39, XK_apostrophe}, {40, XK_k},
    {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma},    {44, XK_slash},     {45, XK_n},
    {46, XK_m},         {47, XK_period},   {48, XK_Tab},       {49, XK_space},     {50, XK_grave},
    {51, XK_BackSpace}, {53, XK_Escape},   {55, XK_Super_L},   {56, XK_Shift_L},   {57, XK_Caps_Lock},
    {58, XK_Alt_L},     {59, XK_Control_L}, {60, XK_Shift_R},  {61, XK_Alt_R},     {62, XK_Control_R},
    {76, XK_KP_Enter},  {115, XK_Home},    {116, XK_Prior},    {117, XK_Delete},   {119, XK_End},
    {121, XK_Next},     {123, XK_Left},    {124, XK_Right},    {125, XK_Down},     {126, XK_Up},
    {54, XK_Super_R},   {114, XK_Help},
}};

// Modifier flags in the order their keys go down.
constexpr std::array<std::pair<std::uint64_t, KeySym>, 3> kModifierKeys{{
    {kEventFlagMaskCommand, XK_Control_L},
    {kEventFlagMaskAlternate, XK_Alt_L},
    {kEventFlagMaskShift, XK_Shift_L},
}};

// Shortcuts whose Linux form is not the plain translation of their flags.
struct ShortcutOverride {
  std::uint16_t keyCode;
  // Compared for equality after masking with kRelevantFlags, so an entry with a bit outside that
  // mask would never match.
  std::uint64_t flags;
  KeySym key;
  // Replaces the modifiers derived from the flags, in the order they are pressed.
  std::array<KeySym, 2> modifiers;
};
constexpr std::array<ShortcutOverride, 1> kShortcutOverrides{{
    // Paste and match style: Control+Shift+V on Linux desktops.
    {9, kEventFlagMaskCommand | kEventFlagMaskAlternate | kEventFlagMaskShift, XK_v, {XK_Control_L, XK_Shift_L}},
}};

// Terminals take Control+V as a key for the program inside them (^V); their
// paste is Control+Shift+V.
constexpr std::array<ShortcutOverride, 1> kTerminalShortcutOverrides{{
    {9, kEventFlagMaskCommand, XK_v, {XK_Control_L, XK_Shift_L}},
}};

// Keys whose press toggles a lock: putting one back down would flip it.
constexpr std::array<KeySym, 4> kLockKeys{XK_Caps_Lock, XK_Shift_Lock, XK_Num_Lock, XK_Scroll_Lock};

constexpr unsigned kLockMask = 1u << 1;  // X11's LockMask

// Control characters that have keys of their own.
constexpr std::array<std::pair<char32_t, KeySym>, 6> kControlKeys{{
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x0A, XK_Return},
    {0x0D, XK_Return},
    {0x1B, XK_Escape},
    {0x7F, XK_Delete},
}};

// Other bits in an event's flags are dropped before shortcuts are compared, so they cannot keep an
// override from matching.
constexpr std::uint64_t kRelevantFlags = kEventFlagMaskCommand | kEventFlagMaskAlternate | kEventFlagMaskShift;

}  // namespace

std::optional<KeySym> keysymForVirtualKey(std::uint16_t keyCode) {
  for (const auto& [code, keysym] : kVirtualKeys) {
    if (code == keyCode) return keysym;
  }
  return std::nullopt;
}

// For key code 9 with Command alone, a terminal gets V with Control and Shift, while elsewhere no
// override matches and the loop at the end yields V with Control.
std::optional<KeyChord> chordFor(std::uint16_t keyCode, std::uint64_t flags, bool terminal) {
  const std::optional<KeySym> key = keysymForVirtualKey(keyCode);
  if (!key) return std::nullopt;
  const std::uint64_t relevant = flags & kRelevantFlags;
  if (terminal) {
    for (const ShortcutOverride& shortcut : kTerminalShortcutOverrides) {
      if (shortcut.keyCode == keyCode && shortcut.flags == relevant) {
        return KeyChord{shortcut.key, {shortcut.modifiers.begin(), shortcut.modifiers.end()}};
      }
    }
  }
  // Terminals reach this table too when their own has no match, so paste and match style gives the
  // same chord there.
  for (const ShortcutOverride& shortcut : kShortcutOverrides) {
    if (shortcut.keyCode == keyCode && shortcut.flags == relevant) {
      return KeyChord{shortcut.key, {shortcut.modifiers.begin(), shortcut.modifiers.end()}};
    }
  }
  KeyChord chord{*key, {}};
  for (const auto& [flag, modifier] : kModifierKeys) {
    if (relevant & flag) chord.modifiers.push_back(modifier);
  }
  return chord;
}

bool isLockKey(KeySym keysym) {
  for (const KeySym lock : kLockKeys) {
    if (lock == keysym) return true;
  }
  return false;
}

// Keycode 50 is tested as bit 2 of byte 6 (50 / 8 and 50 % 8). The largest keycode, 255, falls in
// byte 31, so the index stays within the keymap.
std::vector<unsigned char> heldModifierKeys(const std::array<unsigned char, 32>& keymap,
                                            const std::vector<unsigned char>& modifierKeycodes,
                                            const std::vector<unsigned char>& lockKeycodes) {
  std::vector<unsigned char> held;
  for (const unsigned char code : modifierKeycodes) {
    // Zero marks an unused slot in X's modifier map, not a key.
    if (code == 0) continue;
    if (!((keymap[code / 8] >> (code % 8)) & 1)) continue;
    if (std::find(lockKeycodes.begin(), lockKeycodes.end(), code) != lockKeycodes.end()) continue;
    // One keycode can be listed under several modifiers; it is reported once.
    if (std::find(held.begin(), held.end(), code) != held.end()) continue;
    held.push_back(code);
  }
  return held;
}

// 0xFF keeps the eight core modifier bits. With numLockMask 0x10, modifiers 0x12 (Caps Lock and
// Num Lock) leave 0 and pass, while 0x13 leaves Shift's bit and fails.
bool modifiersLeaveKeysBare(unsigned effectiveMods, unsigned numLockMask) {
  return (effectiveMods & ~(kLockMask | numLockMask) & 0xFFu) == 0;
}

// Stricter than modifiersLeaveKeysBare: with numLockMask 0x10, 0x12 leaves Caps Lock's 0x02 and
// fails here.
bool ownKeysTypeAsMapped(unsigned effectiveMods, unsigned numLockMask) {
  return (effectiveMods & ~numLockMask & 0xFFu) == 0;
}

// U+00E9 comes back as 0xE9 and U+20AC as 0x010020AC; newline and carriage return both give
// Return.
KeySym keysymForCodePoint(char32_t codePoint) {
  for (const auto& [control, keysym] : kControlKeys) {
    if (control == codePoint) return keysym;
  }
  if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)) return codePoint;
  return 0x01000000u + codePoint;
}

std::vector<char32_t> codePointsOf(std::u16string_view units) {
  std::vector<char32_t> points;
  // An upper bound, since each unit adds at most one code point.
  points.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      points.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // Skips the low half just used, which would otherwise be taken for an unpaired one.
      ++i;
    } else if (high || low) {
      // Consumes only this unit, so D83D followed by 0041 gives U+FFFD and then the letter A.
      points.push_back(0xFFFD);
    } else {
      points.push_back(unit);
    }
  }
  return points;
}

}  // namespace caretaker::platform::linux_desktop
