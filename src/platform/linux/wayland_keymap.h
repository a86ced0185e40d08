#pragma once

// The keymap the helper's virtual keyboard types with: the seat's own
// layout (so that shortcuts such as Control+V mean what the applications
// expect; a minimal keymap breaks them), with the keysyms a run needs
// beyond it placed on spare keys. Built and checked with libxkbcommon; no
// compositor involved.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct xkb_keymap;

namespace caretaker::platform::linux_desktop {

using Keysym = std::uint32_t;  // an xkb keysym

class TypingKeymap {
 public:
  // The base layout (the seat's keymap text; the default layout when it is
  // missing or does not compile) with each keysym of `extra` that the
  // layout cannot type without modifiers put on a spare key of its own (a
  // key with no keysym, else one with media keysyms only), in order, as
  // many as there are spare keys. Nothing when no keymap compiles.
  static std::optional<TypingKeymap> build(const std::optional<std::string>& base, const std::vector<Keysym>& extra);

  // The keymap text to upload (xkb text, NUL-terminated when uploaded).
  const std::string& text() const { return text_; }
  // The evdev key code (xkb keycode - 8) of a key that types `keysym` at
  // its first level with no modifier held; nothing when the keymap has none.
  std::optional<std::uint32_t> keyFor(Keysym keysym) const;
  // How many keys of the base layout can carry extras.
  std::size_t spareKeys() const { return spareKeys_; }
  // The compiled keymap, for tracking modifier state.
  xkb_keymap* keymap() const { return keymap_.get(); }

 private:
  std::string text_;
  std::shared_ptr<xkb_keymap> keymap_;
  std::map<Keysym, std::uint32_t> keys_;  // keysym -> evdev code, first level
  std::size_t spareKeys_ = 0;
};

// The keymap text with lines added at the end of a section's body
// ("xkb_keycodes", "xkb_symbols"), where they override what the section
// said of the same keys before; nothing when the section is missing.
std::optional<std::string> withLinesInSection(std::string_view keymap, std::string_view section,
                                              std::string_view lines);

}  // namespace caretaker::platform::linux_desktop
