#include "platform/linux/wayland_keymap.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <set>

#include "platform/linux/wayland_libraries.h"

namespace caretaker::platform::linux_desktop {
namespace {

// evdev codes of the US layout's keys.
constexpr std::uint32_t kKeyA = 30;
constexpr std::uint32_t kKeyY = 21;
constexpr std::uint32_t kKeyZ = 44;
constexpr std::uint32_t kKeyV = 47;
constexpr std::uint32_t kKeyLeftCtrl = 29;

constexpr Keysym kEAcute = 0xe9;        // é, a Latin-1 keysym
constexpr Keysym kSmile = 0x100263a;    // ☺
constexpr Keysym kGrinning = 0x101f600; // 😀

struct ContextDeleter {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

Context quietContext() {
  EXPECT_TRUE(loadXkbcommon());
  Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  return context;
}

// The text of a layout, as a seat would hand it over.
std::string layoutText(const char* layout) {
  const Context context = quietContext();
  const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
  const Keymap keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
  std::string copy = text;
  std::free(text);
  return copy;
}

// What a client that receives the uploaded text reads from a key at its
// first level: compiled from the text alone, as the compositor does.
Keysym typedBy(const std::string& uploaded, std::uint32_t evdev) {
  const Context context = quietContext();
  const Keymap keymap(xkb_keymap_new_from_string(context.get(), uploaded.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return 0;
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(keymap.get(), evdev + 8, 0, 0, &syms) != 1) return 0;
  return syms[0];
}

TEST(TypingKeymap, ExtrasGoOnSpareKeysThatTheUploadedTextTypes) {
  const auto keymap = TypingKeymap::build(std::nullopt, {'a', kEAcute, kSmile, kGrinning});
  ASSERT_TRUE(keymap);
  // A keysym the layout types at its first level keeps its own key.
  EXPECT_EQ(keymap->keyFor('a'), kKeyA);
  std::set<std::uint32_t> keys;
  for (const Keysym extra : {kEAcute, kSmile, kGrinning}) {
    const auto key = keymap->keyFor(extra);
    ASSERT_TRUE(key) << std::hex << extra;
    EXPECT_LE(*key + 8, 255u) << "beyond what Xwayland can pass on";
    EXPECT_EQ(typedBy(keymap->text(), *key), extra) << std::hex << extra;
    keys.insert(*key);
  }
  EXPECT_EQ(keys.size(), 3u);
}

TEST(TypingKeymap, TheSeatsLayoutIsKeptForShortcutsAndLetters) {
  // German: Y and Z trade places. A chord's V and Control stay where the
  // layout has them, and a keysym of the layout is not moved to a spare.
  const auto keymap = TypingKeymap::build(layoutText("de"), {'z', kSmile});
  ASSERT_TRUE(keymap);
  EXPECT_EQ(keymap->keyFor('z'), kKeyY);
  EXPECT_EQ(keymap->keyFor('y'), kKeyZ);
  EXPECT_EQ(keymap->keyFor('v'), kKeyV);
  EXPECT_EQ(keymap->keyFor(0xffe3), kKeyLeftCtrl);  // Control_L
  EXPECT_EQ(typedBy(keymap->text(), *keymap->keyFor(kSmile)), kSmile);
}

TEST(TypingKeymap, ALayoutThatDoesNotCompileFallsBackToTheDefault) {
  const auto keymap = TypingKeymap::build(std::string("xkb_keymap { this is not a keymap"), {kSmile});
  ASSERT_TRUE(keymap);
  EXPECT_EQ(keymap->keyFor('a'), kKeyA);
  EXPECT_EQ(typedBy(keymap->text(), *keymap->keyFor(kSmile)), kSmile);
}

TEST(TypingKeymap, MoreCharactersThanSpareKeysPlacesAsManyAsFit) {
  std::vector<Keysym> many;
  for (Keysym cjk = 0x1004e00; many.size() < 400; ++cjk) many.push_back(cjk);
  const auto keymap = TypingKeymap::build(std::nullopt, many);
  ASSERT_TRUE(keymap);
  ASSERT_GT(keymap->spareKeys(), 0u);
  ASSERT_LT(keymap->spareKeys(), many.size());
  std::size_t placed = 0;
  for (const Keysym k : many) placed += keymap->keyFor(k).has_value();
  EXPECT_EQ(placed, keymap->spareKeys());
  // The first ones are the ones placed: the caller lists the next needed first.
  EXPECT_TRUE(keymap->keyFor(many.front()));
  EXPECT_FALSE(keymap->keyFor(many.back()));
}

TEST(TypingKeymap, LinesGoAtTheEndOfTheNamedSection) {
  const std::string text =
      "xkb_keymap {\nxkb_keycodes \"k\" {\n  <A> = 9;\n};\nxkb_symbols \"s\" {\n  key <A> { [ b ] };\n};\n};\n";
  EXPECT_EQ(withLinesInSection(text, "xkb_symbols", "  key <A> { [ a ] };\n"),
            "xkb_keymap {\nxkb_keycodes \"k\" {\n  <A> = 9;\n};\nxkb_symbols \"s\" {\n  key <A> { [ b ] };\n"
            "  key <A> { [ a ] };\n};\n};\n");
  EXPECT_FALSE(withLinesInSection(text, "xkb_types", "x"));
  EXPECT_FALSE(withLinesInSection("xkb_symbols \"s\" { key <A> { [ b ] };", "xkb_symbols", "x"));
}

TEST(TypingKeymap, MediaKeysCarryCharactersOnceTheEmptyKeysAreTaken) {
  // More characters than the US layout's 18 empty keys: the media keys take
  // the rest, and the keys typing and shortcuts need keep their keysyms.
  std::vector<Keysym> greek;
  for (Keysym g = 0x7e1; g <= 0x7f9; ++g) greek.push_back(g);  // Greek small letters
  const auto keymap = TypingKeymap::build(std::nullopt, greek);
  ASSERT_TRUE(keymap);
  ASSERT_GT(keymap->spareKeys(), 18u);
  for (const Keysym g : greek) {
    const auto key = keymap->keyFor(g);
    ASSERT_TRUE(key) << std::hex << g;
    EXPECT_EQ(typedBy(keymap->text(), *key), g) << std::hex << g;
  }
  for (const auto& [keysym, evdev] : {std::pair<Keysym, std::uint32_t>{'v', kKeyV}, {0xffe3, kKeyLeftCtrl},
                                      {0xff0d, 28}, {0xff09, 15}, {0xff1b, 1}}) {
    EXPECT_EQ(keymap->keyFor(keysym), evdev) << std::hex << keysym;
    EXPECT_EQ(typedBy(keymap->text(), evdev), keysym) << std::hex << keysym;
  }
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
