#include "platform/linux/wayland_keyboard.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "platform/linux/wayland_connection.h"
#include "platform/linux/key_event_record.h"
#include "platform/linux/x11_key_map.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace caretaker::platform::linux_desktop {
namespace {

constexpr std::uint32_t kKeymapFormatXkbV1 = 1;
constexpr std::uint32_t kKeyReleased = 0;
constexpr std::uint32_t kKeyPressed = 1;
// How long the compositor may take to set up the keyboard and its keymap.
constexpr int kKeyboardSetupTimeoutMs = 1000;
// Before a keymap replaces the one the last keys were sent with.
constexpr long kRemapSettleNanos = 50'000'000;

// The keymap travels as a file the compositor maps.
int keymapFile(const std::string& text) {
  const int fd = memfd_create("caretaker-keymap", MFD_CLOEXEC);
  if (fd < 0) return -1;
  const std::size_t size = text.size() + 1;  // with its NUL
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, text.c_str() + written, size - written);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace

WaylandKeyboard::WaylandKeyboard(WaylandConnection* connection, XFallback x)
    : connection_(connection), x_(std::move(x)) {}

WaylandKeyboard::~WaylandKeyboard() {
  if (keyboard_) {
    for (const std::uint32_t key : heldByUnicode_) sendKey(key, false);
    for (auto it = heldByChord_.rbegin(); it != heldByChord_.rend(); ++it) sendKey(*it, false);
    // Every key reaches the compositor before the keyboard goes away.
    connection_->roundTrip(WaylandConnection::kCallTimeoutMs);
    zwp_virtual_keyboard_v1_destroy(keyboard_);
    connection_->flush(WaylandConnection::kCallTimeoutMs);
  }
  if (state_) xkb_state_unref(state_);
}

void WaylandKeyboard::announceText(std::u16string_view text) {
  for (const char32_t point : codePointsOf(text)) {
    const Keysym keysym = static_cast<Keysym>(keysymForCodePoint(point));
    if (std::find(announced_.begin(), announced_.end(), keysym) == announced_.end()) announced_.push_back(keysym);
  }
}

bool WaylandKeyboard::uploadKeymap(const std::vector<Keysym>& needed) {
  std::optional<TypingKeymap> keymap = TypingKeymap::build(seatLayout_, needed);
  if (!keymap) return false;
  const int fd = keymapFile(keymap->text());
  if (fd < 0) return false;
  zwp_virtual_keyboard_v1_keymap(keyboard_, kKeymapFormatXkbV1, fd, static_cast<std::uint32_t>(keymap->text().size() + 1));
  // libwayland sends a duplicate of the descriptor.
  close(fd);
  xkb_state* state = xkb_state_new(keymap->keymap());
  if (!state) return false;
  if (state_) xkb_state_unref(state_);
  state_ = state;
  keymap_ = std::move(keymap);
  // The keys held now belong to the old keymap; what is down is released
  // on key-up whatever it means.
  std::fill(std::begin(sentModifiers_), std::end(sentModifiers_), 0xFFFFFFFFu);
  sendModifiers();
  return true;
}

bool WaylandKeyboard::ensureKeyboard() {
  if (keyboard_) return connection_->alive();
  if (!connection_ || !connection_->alive() || !connection_->virtualKeyboardManager() || !connection_->seat()) {
    return false;
  }
  if (!seatLayoutAsked_) {
    seatLayoutAsked_ = true;
    seatLayout_ = connection_->seatKeymap(WaylandConnection::kCallTimeoutMs);
  }
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection_->virtualKeyboardManager(),
                                                                      connection_->seat());
  // The compositor compiles the keymap before it answers: on a busy machine
  // that takes longer than an ordinary exchange.
  if (!uploadKeymap(announced_) || !connection_->roundTrip(kKeyboardSetupTimeoutMs)) {
    zwp_virtual_keyboard_v1_destroy(keyboard_);
    keyboard_ = nullptr;
    connection_->flush(WaylandConnection::kCallTimeoutMs);
    return false;
  }
  // A character that neither the layout nor a spare key can carry could
  // not be typed: no source at all rather than a text with holes.
  if (keymap_->spareKeys() == 0) {
    for (const Keysym keysym : announced_) {
      if (!keymap_->keyFor(keysym)) return false;
    }
  }
  return true;
}

std::unique_ptr<EventSource> WaylandKeyboard::createEventSource(EventSourceState state) {
  useX_ = false;
  if (ensureKeyboard()) return std::make_unique<KeyEventSource>();
  if (!keyboard_ && x_.keyboard && x_.focusedIsXClient && x_.focusedIsXClient()) {
    useX_ = true;
    return x_.keyboard->createEventSource(state);
  }
  return nullptr;
}

std::unique_ptr<KeyEvent> WaylandKeyboard::createKeyboardEvent(const EventSource& source, std::uint16_t keyCode,
                                                               bool keyDown) {
  if (useX_) return x_.keyboard->createKeyboardEvent(source, keyCode, keyDown);
  if (!keysymForVirtualKey(keyCode)) return nullptr;
  return std::make_unique<KeyEventRecord>(keyCode, keyDown);
}

bool WaylandKeyboard::post(KeyEvent& event, std::int32_t tap) {
  if (useX_) return x_.keyboard->post(event, tap);
  auto* key = dynamic_cast<KeyEventRecord*>(&event);
  if (!key || !keyboard_) return false;
  if (!key->units.empty()) {
    postUnicode(key->units, key->down);
  } else {
    postChord(key->keyCode, key->flags, key->down);
  }
  connection_->flush(WaylandConnection::kCallTimeoutMs);
  return true;
}

bool WaylandKeyboard::keyState(EventSourceState state, std::uint16_t keyCode) {
  if (x_.keyboard) return x_.keyboard->keyState(state, keyCode);
  return false;
}

std::optional<std::uint32_t> WaylandKeyboard::keyTyping(Keysym keysym) {
  if (!keymap_) return std::nullopt;
  if (const auto key = keymap_->keyFor(keysym)) return key;
  // More characters than spare keys: a new keymap with this one first. The
  // compositor hands keymaps to a Wayland client in order with the keys, so
  // those read the keys already sent with the keymap they were sent with.
  // Xwayland applies a new keymap at once, and an X toolkit reads its queued
  // keys with whatever map the server has when it gets to them: the keys
  // sent so far get a moment to be read first.
  connection_->roundTrip(WaylandConnection::kCallTimeoutMs);
  timespec settle{0, kRemapSettleNanos};
  nanosleep(&settle, nullptr);
  std::vector<Keysym> needed{keysym};
  for (const Keysym other : announced_) {
    if (other != keysym) needed.push_back(other);
  }
  if (!uploadKeymap(needed)) return std::nullopt;
  return keymap_->keyFor(keysym);
}

void WaylandKeyboard::sendKey(std::uint32_t key, bool down) {
  zwp_virtual_keyboard_v1_key(keyboard_, waylandTimestampMs(), key, down ? kKeyPressed : kKeyReleased);
  if (state_) {
    xkb_state_update_key(state_, key + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    sendModifiers();
  }
}

void WaylandKeyboard::sendModifiers() {
  if (!state_) return;
  const std::uint32_t now[4] = {
      xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
      xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
      xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
      xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE),
  };
  if (std::equal(std::begin(now), std::end(now), std::begin(sentModifiers_))) return;
  zwp_virtual_keyboard_v1_modifiers(keyboard_, now[0], now[1], now[2], now[3]);
  std::copy(std::begin(now), std::end(now), std::begin(sentModifiers_));
}

void WaylandKeyboard::postChord(std::uint16_t keyCode, std::uint64_t flags, bool down) {
  if (!down) {
    // The key-up releases whatever its key-down held, key first.
    for (auto it = heldByChord_.rbegin(); it != heldByChord_.rend(); ++it) sendKey(*it, false);
    heldByChord_.clear();
    return;
  }
  const std::optional<KeyChord> chord = chordFor(keyCode, flags);
  if (!chord) return;
  for (const KeySym modifier : chord->modifiers) {
    if (const auto key = keyTyping(static_cast<Keysym>(modifier))) {
      sendKey(*key, true);
      heldByChord_.push_back(*key);
    }
  }
  if (const auto key = keyTyping(static_cast<Keysym>(chord->key))) {
    sendKey(*key, true);
    heldByChord_.push_back(*key);
  }
}

void WaylandKeyboard::postUnicode(const std::u16string& units, bool down) {
  if (!down) {
    for (const std::uint32_t key : heldByUnicode_) sendKey(key, false);
    heldByUnicode_.clear();
    return;
  }
  for (const char32_t point : codePointsOf(units)) {
    const auto key = keyTyping(static_cast<Keysym>(keysymForCodePoint(point)));
    if (!key) continue;
    if (std::find(heldByUnicode_.begin(), heldByUnicode_.end(), *key) != heldByUnicode_.end()) {
      // The same character twice in one cluster: the key goes up first.
      sendKey(*key, false);
      std::erase(heldByUnicode_, *key);
    }
    sendKey(*key, true);
    heldByUnicode_.push_back(*key);
  }
}

}  // namespace caretaker::platform::linux_desktop
