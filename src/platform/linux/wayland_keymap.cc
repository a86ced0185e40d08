#include "platform/linux/wayland_keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "platform/linux/wayland_libraries.h"

namespace caretaker::platform::linux_desktop {
namespace {

// Keys above this cannot reach X clients through Xwayland.
constexpr xkb_keycode_t kHighestKeycode = 255;
// Keycode 8 is evdev's reserved code 0, which no keyboard sends.
constexpr xkb_keycode_t kLowestKeycode = 9;
constexpr xkb_keycode_t kEvdevOffset = 8;

void silentLog(xkb_context*, xkb_log_level, const char*, va_list) {}

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
using ContextPtr = std::unique_ptr<xkb_context, ContextDeleter>;

// A context that never prints (libxkbcommon logs to standard error by
// default, and would do so while finding its include folders) and ignores
// the XKB_DEFAULT_* variables.
ContextPtr quietContext() {
  if (!loadXkbcommon()) return nullptr;
  ContextPtr context(xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                                    XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
  if (!context) return nullptr;
  xkb_context_set_log_fn(context.get(), silentLog);
  xkb_context_include_path_append_default(context.get());
  return context;
}

std::shared_ptr<xkb_keymap> share(xkb_keymap* keymap) {
  if (!keymap) return nullptr;
  return std::shared_ptr<xkb_keymap>(keymap, xkb_keymap_unref);
}

std::shared_ptr<xkb_keymap> compile(xkb_context* context, const std::string& text) {
  return share(xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                          XKB_KEYMAP_COMPILE_NO_FLAGS));
}

std::shared_ptr<xkb_keymap> defaultLayout(xkb_context* context) {
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  return share(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// The single keysym a key types at its first level of its first layout.
std::optional<xkb_keysym_t> firstLevelKeysym(xkb_keymap* keymap, xkb_keycode_t key) {
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) != 1) return std::nullopt;
  return syms[0];
}

// The vendor keysyms of media and launcher keys (XF86AudioMute, XF86WWW,
// ...); not the range below them, which holds the VT switches.
bool isMediaKeysym(xkb_keysym_t keysym) { return keysym >= 0x1008FF00 && keysym <= 0x1008FFFF; }

// Whether every keysym of every level of every layout of a key is a media
// keysym.
bool onlyMediaKeysyms(xkb_keymap* keymap, xkb_keycode_t key) {
  bool any = false;
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
  for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, layout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
      const xkb_keysym_t* syms = nullptr;
      const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
      for (int i = 0; i < count; ++i) {
        if (!isMediaKeysym(syms[i])) return false;
        any = true;
      }
    }
  }
  return any;
}

std::string keysymName(xkb_keysym_t keysym) {
  std::array<char, 64> buffer{};
  if (xkb_keysym_get_name(keysym, buffer.data(), buffer.size()) <= 0) {
    std::snprintf(buffer.data(), buffer.size(), "0x%08x", keysym);
  }
  return buffer.data();
}

}  // namespace

std::optional<std::string> withLinesInSection(std::string_view keymap, std::string_view section,
                                              std::string_view lines) {
  const std::size_t at = keymap.find(section);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t open = keymap.find('{', at + section.size());
  if (open == std::string_view::npos) return std::nullopt;
  // The section's own closing brace; strings in it hold no braces.
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = open; i < keymap.size(); ++i) {
    if (keymap[i] == '{') ++depth;
    if (keymap[i] == '}' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(keymap.size() + lines.size());
  out.append(keymap.substr(0, close));
  out.append(lines);
  out.append(keymap.substr(close));
  return out;
}

std::optional<TypingKeymap> TypingKeymap::build(const std::optional<std::string>& base,
                                                const std::vector<Keysym>& extra) {
  ContextPtr context = quietContext();
  if (!context) return std::nullopt;
  std::shared_ptr<xkb_keymap> layout;
  if (base) layout = compile(context.get(), *base);
  if (!layout) layout = defaultLayout(context.get());
  if (!layout) return std::nullopt;

  // What the layout types at the first level, lowest keycode first; the
  // keys with no keysym, and those with media keysyms only.
  std::map<Keysym, std::uint32_t> typed;
  std::vector<xkb_keycode_t> empty;
  std::vector<xkb_keycode_t> media;
  const xkb_keycode_t lowest = std::max(xkb_keymap_min_keycode(layout.get()), kLowestKeycode);
  const xkb_keycode_t highest = std::min(xkb_keymap_max_keycode(layout.get()), kHighestKeycode);
  for (xkb_keycode_t key = lowest; key <= highest; ++key) {
    if (xkb_keymap_num_layouts_for_key(layout.get(), key) == 0) {
      empty.push_back(key);
    } else if (onlyMediaKeysyms(layout.get(), key)) {
      media.push_back(key);
    } else if (const auto sym = firstLevelKeysym(layout.get(), key)) {
      typed.emplace(*sym, key - kEvdevOffset);
    }
  }
  // The keymap is this virtual keyboard's own (the user's keyboards keep
  // theirs), so besides the keys without keysyms, the media keys (volume,
  // browser, launcher keys) can carry characters: typing never needs them,
  // and the US layout has only 18 empty keys up to 255. From the top: the
  // high keycodes are the ones no physical key sends.
  std::vector<xkb_keycode_t> spares(empty.rbegin(), empty.rend());
  spares.insert(spares.end(), media.rbegin(), media.rend());

  std::string keycodeLines;
  std::string symbolLines;
  std::map<Keysym, xkb_keycode_t> placed;
  auto spare = spares.begin();
  int unnamed = 0;
  for (const Keysym keysym : extra) {
    if (typed.contains(keysym) || placed.contains(keysym)) continue;
    if (spare == spares.end()) break;
    const xkb_keycode_t key = *spare++;
    std::string name;
    if (const char* existing = xkb_keymap_key_get_name(layout.get(), key)) {
      name = existing;
    } else {
      // Four characters, as X11 key names are.
      do {
        std::array<char, 8> buffer{};
        std::snprintf(buffer.data(), buffer.size(), "C%03d", unnamed++ % 1000);
        name = buffer.data();
      } while (xkb_keymap_key_by_name(layout.get(), name.c_str()) != XKB_KEYCODE_INVALID);
      keycodeLines += "    <" + name + "> = " + std::to_string(key) + ";\n";
    }
    symbolLines += "    key <" + name + "> { type= \"ONE_LEVEL\", [ " + keysymName(keysym) + " ] };\n";
    placed.emplace(keysym, key);
  }

  TypingKeymap result;
  result.spareKeys_ = spares.size();
  char* canonical = xkb_keymap_get_as_string(layout.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!canonical) return std::nullopt;
  std::string text = canonical;
  std::free(canonical);
  if (!placed.empty()) {
    std::optional<std::string> withKeys =
        keycodeLines.empty() ? std::optional<std::string>(text) : withLinesInSection(text, "xkb_keycodes", keycodeLines);
    if (withKeys) withKeys = withLinesInSection(*withKeys, "xkb_symbols", symbolLines);
    std::shared_ptr<xkb_keymap> extended = withKeys ? compile(context.get(), *withKeys) : nullptr;
    if (!extended) {
      // The layout alone still types what it has.
      placed.clear();
    } else {
      text = std::move(*withKeys);
      layout = std::move(extended);
    }
  }
  for (const auto& [keysym, key] : placed) {
    // Checked in the compiled result, not assumed from the text.
    if (firstLevelKeysym(layout.get(), key) == keysym) typed[keysym] = key - kEvdevOffset;
  }
  result.text_ = std::move(text);
  result.keymap_ = std::move(layout);
  result.keys_ = std::move(typed);
  return result;
}

std::optional<std::uint32_t> TypingKeymap::keyFor(Keysym keysym) const {
  const auto it = keys_.find(keysym);
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

}  // namespace caretaker::platform::linux_desktop
