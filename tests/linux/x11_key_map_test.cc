#include "platform/linux/x11_key_map.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/keyboard_events.h"

namespace caretaker::platform::linux_desktop {
namespace {

constexpr std::uint64_t kCommand = kEventFlagMaskCommand;
constexpr std::uint64_t kOption = kEventFlagMaskAlternate;
constexpr std::uint64_t kShift = kEventFlagMaskShift;

TEST(X11KeyMap, ChordsOfTheKeysTheCoreSends) {
  struct Case {
    const char* name;
    std::uint16_t keyCode;
    std::uint64_t flags;
    KeySym key;
    std::vector<KeySym> modifiers;
  };
  struct TerminalCase {
    const char* name;
    std::uint16_t keyCode;
    std::uint64_t flags;
    bool terminal;
    std::vector<KeySym> modifiers;
  };
  const std::vector<TerminalCase> terminalCases{
      {"paste in a terminal is Control+Shift+V", 9, kCommand, true, {XK_Control_L, XK_Shift_L}},
      {"paste elsewhere stays Control+V", 9, kCommand, false, {XK_Control_L}},
      {"match style in a terminal is the same chord", 9, kCommand | kOption | kShift, true,
       {XK_Control_L, XK_Shift_L}},
      {"other shortcuts do not change in a terminal", 8, kCommand, true, {XK_Control_L}},
  };
  for (const TerminalCase& c : terminalCases) {
    SCOPED_TRACE(c.name);
    const std::optional<KeyChord> chord = chordFor(c.keyCode, c.flags, c.terminal);
    ASSERT_TRUE(chord.has_value());
    EXPECT_EQ(chord->modifiers, c.modifiers);
  }
  const std::vector<Case> cases{
      {"paste", 9, kCommand, XK_v, {XK_Control_L}},
      {"paste and match style", 9, kCommand | kOption | kShift, XK_v, {XK_Control_L, XK_Shift_L}},
      {"return", 36, 0, XK_Return, {}},
      {"tab", 48, 0, XK_Tab, {}},
      {"escape", 53, 0, XK_Escape, {}},
      {"letter A at code 0", 0, 0, XK_a, {}},
      {"option alone is Alt", 9, kOption, XK_v, {XK_Alt_L}},
      {"shift+command translate one by one", 0, kCommand | kShift, XK_a, {XK_Control_L, XK_Shift_L}},
      // Caps lock, numeric pad and device bits in the flags change nothing.
      {"unrelated flag bits ignored", 9, kCommand | 0x10000 | 0x200000 | 0x100, XK_v, {XK_Control_L}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<KeyChord> chord = chordFor(c.keyCode, c.flags);
    ASSERT_TRUE(chord.has_value());
    EXPECT_EQ(chord->key, c.key);
    EXPECT_EQ(chord->modifiers, c.modifiers);
  }
}

std::array<unsigned char, 32> keymapWith(std::initializer_list<unsigned char> down) {
  std::array<unsigned char, 32> keymap{};
  for (const unsigned char code : down) keymap[code / 8] |= static_cast<unsigned char>(1u << (code % 8));
  return keymap;
}

TEST(X11KeyMap, HeldModifiersToLetGoOf) {
  // A usual map: Shift 50/62, Lock 66 (Caps Lock), Control 37/105, Mod1 64,
  // Mod2 77 (Num Lock), Mod4 133; 37 also listed twice, as some maps do.
  const std::vector<unsigned char> modifiers{50, 62, 66, 37, 105, 64, 77, 133, 37};
  const std::vector<unsigned char> locks{66, 77};
  struct Case {
    const char* name;
    std::array<unsigned char, 32> keymap;
    std::vector<unsigned char> released;
  };
  const std::vector<Case> cases{
      {"nothing held", keymapWith({}), {}},
      {"a held Control", keymapWith({37}), {37}},
      {"Control and Shift, in map order, each once", keymapWith({37, 50, 38}), {50, 37}},
      {"letters held are not modifiers", keymapWith({38, 55}), {}},
      {"held lock keys stay down: putting them back would flip their lock", keymapWith({66, 77}), {}},
      {"Alt and Super", keymapWith({64, 133}), {64, 133}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(heldModifierKeys(c.keymap, modifiers, locks), c.released);
  }
}

TEST(X11KeyMap, OnlyLockModifiersLeaveKeysBare) {
  constexpr unsigned kShiftMask = 1u << 0;
  constexpr unsigned kLockMask = 1u << 1;
  constexpr unsigned kControlMask = 1u << 2;
  constexpr unsigned kMod1 = 1u << 3;
  constexpr unsigned kMod2 = 1u << 4;
  constexpr unsigned kMod5 = 1u << 7;
  EXPECT_TRUE(modifiersLeaveKeysBare(0, kMod2));
  EXPECT_TRUE(modifiersLeaveKeysBare(kLockMask | kMod2, kMod2));
  EXPECT_FALSE(modifiersLeaveKeysBare(kControlMask, kMod2));
  EXPECT_FALSE(modifiersLeaveKeysBare(kShiftMask, kMod2));
  EXPECT_FALSE(modifiersLeaveKeysBare(kMod1 | kLockMask, kMod2));
  // Without Num Lock in the map, Mod2 is an ordinary modifier.
  EXPECT_FALSE(modifiersLeaveKeysBare(kMod2, 0));
  EXPECT_FALSE(modifiersLeaveKeysBare(kMod5, kMod2));

  // The keyboard's own keys type what their first level shows only without
  // Caps Lock; Num Lock changes the keypad alone.
  EXPECT_TRUE(ownKeysTypeAsMapped(0, kMod2));
  EXPECT_TRUE(ownKeysTypeAsMapped(kMod2, kMod2));
  EXPECT_FALSE(ownKeysTypeAsMapped(kLockMask, kMod2));
  EXPECT_FALSE(ownKeysTypeAsMapped(kLockMask | kMod2, kMod2));
  EXPECT_FALSE(ownKeysTypeAsMapped(kMod2, 0));
}

TEST(X11KeyMap, LockKeys) {
  for (const KeySym lock : {XK_Caps_Lock, XK_Num_Lock, XK_Shift_Lock, XK_Scroll_Lock}) EXPECT_TRUE(isLockKey(lock));
  for (const KeySym other : {XK_Control_L, XK_Shift_L, XK_Alt_L, XK_Super_L, XK_a}) EXPECT_FALSE(isLockKey(other));
}

TEST(X11KeyMap, UnknownKeyCodesHaveNoChord) {
  for (const std::uint16_t code : {10, 52, 200, 0xFFFF}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(chordFor(code, 0).has_value());
    EXPECT_FALSE(keysymForVirtualKey(code).has_value());
  }
}

TEST(X11KeyMap, KeysymOfCodePoints) {
  struct Case {
    char32_t point;
    KeySym keysym;
  };
  const std::vector<Case> cases{
      {U'a', XK_a},          {U' ', XK_space},       {U'~', XK_asciitilde},
      {0xE9, XK_eacute},     {0xFF, XK_ydiaeresis},  {0xA0, XK_nobreakspace},
      // Outside Latin-1: the Unicode keysym range.
      {0x3A9, 0x010003A9},   {0x301, 0x01000301},    {0x1F600, 0x0101F600},
      {0x1F1E9, 0x0101F1E9}, {0x100, 0x01000100},
      // C1 controls are no Latin-1 keysyms.
      {0x85, 0x01000085},
      // Control characters with keys of their own.
      {U'\n', XK_Return},    {U'\r', XK_Return},     {U'\t', XK_Tab},
      {0x08, XK_BackSpace},  {0x1B, XK_Escape},      {0x7F, XK_Delete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.point));
    EXPECT_EQ(keysymForCodePoint(c.point), c.keysym);
  }
}

TEST(X11KeyMap, CodePointsOfUtf16) {
  struct Case {
    const char* name;
    std::u16string units;
    std::vector<char32_t> points;
  };
  const std::vector<Case> cases{
      {"combining accent", u"e\u0301", {U'e', 0x301}},
      {"flag of two regional indicators", u"\U0001F1E9\U0001F1EA", {0x1F1E9, 0x1F1EA}},
      {"emoji", u"\U0001F600", {0x1F600}},
      {"lone high surrogate", std::u16string(1, char16_t(0xD83D)), {0xFFFD}},
      {"lone low surrogate before a letter", std::u16string{char16_t(0xDE00), u'x'}, {0xFFFD, U'x'}},
      {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, {0xFFFD, 0xFFFD}},
      {"empty", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codePointsOf(c.units), c.points);
  }
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
