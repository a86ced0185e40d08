#include "platform/linux/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/linux/key_event_record.h"
#include "platform/linux/x11_key_map.h"

namespace caretaker::platform::linux_desktop {
namespace {

// Spare keycodes kept for typing. More of them mean fewer remappings (a
// text of up to this many distinct characters needs one each) and a longer
// time before a keycode is given another keysym.
constexpr std::size_t kMaxSpares = 16;
// Before the last remapped keycodes lose their keysyms, the target gets this
// long to translate the keys it still has queued.
constexpr long kRestoreGraceNanos = 40'000'000;
// The virtual key of the paste shortcut (V).
constexpr std::uint16_t kPasteKeyCode = 9;

void pause(long nanos) {
  timespec duration{0, nanos};
  nanosleep(&duration, nullptr);
}

}  // namespace

X11Keyboard::X11Keyboard(X11Display& display, Hooks hooks) : display_(display), hooks_(std::move(hooks)) {}

X11Keyboard::~X11Keyboard() {
  Display* dpy = display_.get();
  // A run that pressed nothing and remapped nothing has nothing to undo.
  const bool holding = !heldByUnicode_.empty() || !heldOwn_.empty() || !heldKeys_.empty() || !released_.empty();
  const bool remapped = std::any_of(spares_.begin(), spares_.end(), [](const Spare& s) { return s.keysym != 0; });
  if (!holding && !remapped) {
    if (keymap_) XkbFreeKeyboard(keymap_, 0, True);
    return;
  }
  for (const std::size_t index : heldByUnicode_) press(spares_[index].keycode, false);
  for (const unsigned char code : heldOwn_) press(code, false);
  for (auto it = heldKeys_.rbegin(); it != heldKeys_.rend(); ++it) press(*it, false);
  restoreHeldModifiers();
  XSync(dpy, False);
  restoreSpares();
  if (keymap_) XkbFreeKeyboard(keymap_, 0, True);
}

std::unique_ptr<EventSource> X11Keyboard::createEventSource(EventSourceState) {
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display_.get(), &event, &error, &major, &minor)) return nullptr;
  return std::make_unique<KeyEventSource>();
}

std::unique_ptr<KeyEvent> X11Keyboard::createKeyboardEvent(const EventSource&, std::uint16_t keyCode, bool keyDown) {
  if (!keysymForVirtualKey(keyCode)) return nullptr;
  return std::make_unique<KeyEventRecord>(keyCode, keyDown);
}

bool X11Keyboard::post(KeyEvent& event, std::int32_t) {
  auto* key = dynamic_cast<KeyEventRecord*>(&event);
  if (!key) return false;
  Display* dpy = display_.get();
  const auto send = [&](bool down) {
    return !key->units.empty() ? postUnicode(key->units, down) : postChord(key->keyCode, key->flags, down);
  };
  if (!key->down) {
    send(false);
    restoreHeldModifiers();
    XSync(dpy, False);
    return true;
  }
  if (!clearHeldModifiers()) return false;
  gatePending_ = true;
  const bool sent = send(true);
  gatePending_ = false;
  if (!sent) {
    // Whatever part went down comes up again before the modifiers return.
    send(false);
    restoreHeldModifiers();
  }
  XSync(dpy, False);
  return sent;
}

void X11Keyboard::loadModifierMap() {
  modifierMapLoaded_ = true;
  Display* dpy = display_.get();
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (!map) return;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
      if (code == 0) continue;
      modifierKeycodes_.push_back(code);
      const KeySym keysym = XkbKeycodeToKeysym(dpy, code, 0, 0);
      if (isLockKey(keysym)) lockKeycodes_.push_back(code);
      if (keysym == XK_Num_Lock) numLockMask_ |= 1u << modifier;
    }
  }
  XFreeModifiermap(map);
}

unsigned X11Keyboard::effectiveModifiers() {
  XkbStateRec state{};
  effectiveMods_ = 0xFFu;
  if (XkbGetState(display_.get(), XkbUseCoreKbd, &state) != Success) return effectiveMods_;
  effectiveMods_ = state.mods;
  effectiveGroup_ = state.group;
  return effectiveMods_;
}

unsigned char X11Keyboard::ownKeycode(unsigned long keysym) {
  if (!modifierMapLoaded_) loadModifierMap();
  // The modifiers were read right before the key (clearHeldModifiers).
  if (!ownKeysTypeAsMapped(effectiveMods_, numLockMask_)) return 0;
  if (!sparesLookedUp_) findSpares();
  Display* dpy = display_.get();
  if (!keymapLoaded_) {
    keymapLoaded_ = true;
    keymap_ = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  }
  if (!keymap_) return 0;
  const unsigned state = XkbBuildCoreState(effectiveMods_, effectiveGroup_);
  std::array<unsigned char, 32> down{};
  bool downRead = false;
  for (int code = keymap_->min_key_code; code <= keymap_->max_key_code; ++code) {
    const auto keycode = static_cast<unsigned char>(code);
    // Spares carry the helper's own keysyms; modifier keys change the state.
    if (std::any_of(spares_.begin(), spares_.end(), [keycode](const Spare& s) { return s.keycode == keycode; }) ||
        std::find(modifierKeycodes_.begin(), modifierKeycodes_.end(), keycode) != modifierKeycodes_.end()) {
      continue;
    }
    KeySym typed = NoSymbol;
    unsigned int consumed = 0;
    if (!XkbTranslateKeyCode(keymap_, keycode, state, &consumed, &typed) || typed != keysym) continue;
    // A key the user holds down would be let go of with the helper's.
    if (!downRead) {
      XQueryKeymap(dpy, reinterpret_cast<char*>(down.data()));
      downRead = true;
    }
    if ((down[keycode / 8] >> (keycode % 8)) & 1) continue;
    return keycode;
  }
  return 0;
}

bool X11Keyboard::clearHeldModifiers() {
  if (!modifierMapLoaded_) loadModifierMap();
  unsigned mods = effectiveModifiers();
  if (modifiersLeaveKeysBare(mods, numLockMask_)) return true;
  Display* dpy = display_.get();
  std::array<unsigned char, 32> keymap{};
  XQueryKeymap(dpy, reinterpret_cast<char*>(keymap.data()));
  for (const unsigned char code : heldModifierKeys(keymap, modifierKeycodes_, lockKeycodes_)) {
    if (std::any_of(released_.begin(), released_.end(), [code](const Released& r) { return r.keycode == code; })) {
      continue;
    }
    released_.push_back(Released{code, keyboardsHolding(code)});
    press(code, false);
  }
  XSync(dpy, False);
  mods = effectiveModifiers();
  if (modifiersLeaveKeysBare(mods, numLockMask_)) return true;
  restoreHeldModifiers();
  XSync(dpy, False);
  return false;
}

void X11Keyboard::restoreHeldModifiers() {
  for (const Released& key : released_) {
    if (stillHeld(key)) press(key.keycode, true);
  }
  released_.clear();
}

std::vector<X11Keyboard::Holder> X11Keyboard::keyboardsHolding(unsigned char keycode) {
  std::vector<Holder> holders;
  Display* dpy = display_.get();
  int opcode = 0;
  int event = 0;
  int error = 0;
  if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)) return holders;
  int count = 0;
  XDeviceInfo* devices = XListInputDevices(dpy, &count);
  if (!devices) return holders;
  for (int i = 0; i < count; ++i) {
    if (devices[i].use != IsXExtensionKeyboard) continue;
    XDevice* device = XOpenDevice(dpy, devices[i].id);
    if (!device) continue;
    if (XDeviceState* state = XQueryDeviceState(dpy, device)) {
      const XInputClass* item = state->data;
      for (int c = 0; c < state->num_classes && item; ++c) {
        if (item->c_class == KeyClass) {
          const auto* keys = reinterpret_cast<const XKeyState*>(item);
          // XKeyState's bits count from keycode 0, like XQueryKeymap's.
          if ((keys->keys[keycode / 8] >> (keycode % 8)) & 1) {
            const std::string_view name = devices[i].name ? devices[i].name : "";
            holders.push_back(Holder{devices[i].id, name.find("XTEST") != std::string_view::npos});
          }
        }
        item = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(item) + item->length);
      }
      XFreeDeviceState(state);
    }
    XCloseDevice(dpy, device);
  }
  XFreeDeviceList(devices);
  return holders;
}

bool X11Keyboard::stillHeld(const Released& key) {
  // Without an answer from the input devices, the key is put back as it was.
  if (key.holders.empty()) return true;
  const std::vector<Holder> now = keyboardsHolding(key.keycode);
  for (const Holder& holder : key.holders) {
    // The XTest keyboard is the one the helper let go of: its holder (a
    // program, not a person) is taken to hold on. A physical keyboard must
    // still hold the key, or the user let go in the meantime and putting
    // it back would leave it stuck.
    if (holder.xtest) return true;
    if (std::any_of(now.begin(), now.end(), [&](const Holder& h) { return h.device == holder.device; })) return true;
  }
  return false;
}

bool X11Keyboard::keyState(EventSourceState, std::uint16_t keyCode) {
  const std::optional<KeySym> keysym = keysymForVirtualKey(keyCode);
  if (!keysym) return false;
  Display* dpy = display_.get();
  const KeyCode keycode = XKeysymToKeycode(dpy, *keysym);
  if (keycode == 0) return false;
  char keys[32] = {};
  XQueryKeymap(dpy, keys);
  return (keys[keycode / 8] >> (keycode % 8)) & 1;
}

void X11Keyboard::press(unsigned char keycode, bool down) {
  XTestFakeKeyEvent(display_.get(), keycode, down ? True : False, CurrentTime);
}

bool X11Keyboard::pressDown(unsigned char keycode) {
  // Asked once the keycodes are ready (a remapping takes a round trip), as
  // close to the key as it can be.
  if (gatePending_) {
    gatePending_ = false;
    if (hooks_.mayPress && !hooks_.mayPress()) return false;
  }
  press(keycode, true);
  return true;
}

bool X11Keyboard::postChord(std::uint16_t keyCode, std::uint64_t flags, bool down) {
  if (!down) {
    // The key-up releases whatever its key-down held, key first, modifiers
    // after, so no modifier is left stuck whatever flags the key-up carries.
    for (auto it = heldKeys_.rbegin(); it != heldKeys_.rend(); ++it) press(*it, false);
    heldKeys_.clear();
    return true;
  }
  // Only the paste asks which window is in front: a terminal takes Control+V
  // as a key for its program.
  const bool terminal = keyCode == kPasteKeyCode && hooks_.frontIsTerminal && hooks_.frontIsTerminal();
  const std::optional<KeyChord> chord = chordFor(keyCode, flags, terminal);
  if (!chord) return false;
  for (const KeySym modifier : chord->modifiers) {
    const unsigned char code = keycodeTyping(modifier, true);
    if (code == 0 || !pressDown(code)) return false;
    heldKeys_.push_back(code);
  }
  const unsigned char code = keycodeTyping(chord->key, true);
  if (code == 0 || !pressDown(code)) return false;
  heldKeys_.push_back(code);
  return true;
}

bool X11Keyboard::postUnicode(const std::u16string& units, bool down) {
  Display* dpy = display_.get();
  if (!down) {
    for (const std::size_t index : heldByUnicode_) {
      press(spares_[index].keycode, false);
      spares_[index].held = false;
    }
    heldByUnicode_.clear();
    for (auto it = heldOwn_.rbegin(); it != heldOwn_.rend(); ++it) press(*it, false);
    heldOwn_.clear();
    return true;
  }
  for (const char32_t point : codePointsOf(units)) {
    const KeySym keysym = keysymForCodePoint(point);
    // The keyboard's own key needs no remapping, which every client would
    // have to follow before the key arrives.
    if (const unsigned char own = ownKeycode(keysym);
        own != 0 && std::find(heldOwn_.begin(), heldOwn_.end(), own) == heldOwn_.end()) {
      if (!pressDown(own)) return false;
      heldOwn_.push_back(own);
      XSync(dpy, False);
      continue;
    }
    Spare* spare = takeSpare(keysym);
    if (!spare || !pressDown(spare->keycode)) return false;
    spare->held = true;
    heldByUnicode_.push_back(static_cast<std::size_t>(spare - spares_.data()));
    XSync(dpy, False);
  }
  return true;
}

unsigned char X11Keyboard::keycodeTyping(unsigned long keysym, bool allowExisting) {
  Display* dpy = display_.get();
  if (allowExisting) {
    const KeyCode existing = XKeysymToKeycode(dpy, keysym);
    if (existing != 0) return existing;
  }
  Spare* spare = takeSpare(keysym);
  return spare ? spare->keycode : 0;
}

X11Keyboard::Spare* X11Keyboard::takeSpare(unsigned long keysym) {
  if (!sparesLookedUp_) findSpares();
  if (spares_.empty()) return nullptr;
  Display* dpy = display_.get();
  ++useClock_;
  // Every remapping makes each client of the display (window manager
  // included) reload its keymap, so a keycode that already carries the
  // keysym is used again as it is.
  for (Spare& spare : spares_) {
    if (spare.keysym == keysym && !spare.held) {
      spare.lastUse = useClock_;
      return &spare;
    }
  }
  // Otherwise the keycode used longest ago: the target has long read its key.
  Spare* oldest = &spares_.front();
  for (Spare& spare : spares_) {
    if (spare.lastUse < oldest->lastUse) oldest = &spare;
  }
  Spare& spare = *oldest;
  if (spare.held) {
    // A cluster longer than the spares: let this keycode go before reuse.
    press(spare.keycode, false);
    spare.held = false;
    std::erase(heldByUnicode_, static_cast<std::size_t>(&spare - spares_.data()));
  }
  // Both levels carry the keysym, so a held Shift or Caps Lock cannot turn
  // it into something else.
  std::vector<KeySym> row(static_cast<std::size_t>(keysymsPerKeycode_), NoSymbol);
  row[0] = keysym;
  if (row.size() > 1) row[1] = keysym;
  XChangeKeyboardMapping(dpy, spare.keycode, keysymsPerKeycode_, row.data(), 1);
  XSync(dpy, False);
  // The front client reads the key with the keymap it has when it gets
  // there: it must have taken in the remapping first (Chromium reloads its
  // keymap only when it reaches the notice).
  if (hooks_.frontCaughtUp) hooks_.frontCaughtUp();
  spare.keysym = keysym;
  spare.lastUse = useClock_;
  return &spare;
}

void X11Keyboard::findSpares() {
  sparesLookedUp_ = true;
  Display* dpy = display_.get();
  int minKeycode = 0;
  int maxKeycode = 0;
  XDisplayKeycodes(dpy, &minKeycode, &maxKeycode);
  int perKeycode = 0;
  KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
  if (!map) return;
  keysymsPerKeycode_ = std::max(perKeycode, 1);
  // From the top: the high keycodes are the ones no physical key sends.
  for (int keycode = maxKeycode; keycode >= minKeycode && spares_.size() < kMaxSpares; --keycode) {
    const KeySym* row = map + static_cast<std::ptrdiff_t>(keycode - minKeycode) * perKeycode;
    if (std::all_of(row, row + perKeycode, [](KeySym s) { return s == NoSymbol; })) {
      spares_.push_back(Spare{static_cast<unsigned char>(keycode), 0, false, 0});
    }
  }
  XFree(map);
}

void X11Keyboard::restoreSpares() {
  const bool remapped = std::any_of(spares_.begin(), spares_.end(), [](const Spare& s) { return s.keysym != 0; });
  if (!remapped) return;
  Display* dpy = display_.get();
  // A client that read a key after its spare was emptied would lose it.
  if (!hooks_.frontCaughtUp || !hooks_.frontCaughtUp()) pause(kRestoreGraceNanos);
  // Spares were collected from the top down, so neighbours in the list are
  // usually neighbouring keycodes: each run of them is emptied in one
  // request, which every client then handles once.
  std::size_t first = 0;
  while (first < spares_.size()) {
    std::size_t last = first;
    while (last + 1 < spares_.size() && spares_[last + 1].keycode + 1 == spares_[last].keycode) ++last;
    const int count = static_cast<int>(last - first + 1);
    std::vector<KeySym> empty(static_cast<std::size_t>(keysymsPerKeycode_ * count), NoSymbol);
    XChangeKeyboardMapping(dpy, spares_[last].keycode, keysymsPerKeycode_, empty.data(), count);
    for (std::size_t i = first; i <= last; ++i) spares_[i].keysym = 0;
    first = last + 1;
  }
  XSync(dpy, False);
}

}  // namespace caretaker::platform::linux_desktop
