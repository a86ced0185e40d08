#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/keyboard_events.h"
#include "platform/linux/x11_display.h"

// XKB's keyboard description, named without including Xlib.
struct _XkbDesc;

namespace caretaker::platform::linux_desktop {

// Synthetic key events through XTest. Keys of the virtual key table go to
// their keycodes with the modifier keys of their flags held around them;
// events carrying a Unicode string type each code point with the key of
// the keyboard's own map that types it as things stand (a letter of the
// layout, without Caps Lock), else through a spare keycode (one with no
// keysyms) temporarily mapped to its keysym. A spare that already carries
// the keysym is used again; otherwise the one used longest ago is remapped,
// so the target has had the time of many characters to read the key it
// last sent. Every remapping makes every client reload its keymap, and a
// client that reads a key after its spare got its empty mapping back loses
// it: the spares are emptied only once the front client has handled its
// keys (or after a grace time, for a client that cannot tell).
//
// The user may be holding modifiers (a push-to-talk key is often held while
// the helper runs): they are let go of around each of the helper's keys and
// put back after it, so that "a" is never Control+A and the user's key is
// still held afterwards. A modifier that cannot be let go (a latched or
// locked one) keeps the key from being sent at all.
//
// Right before the first key of an event goes down, a gate may still hold
// it back: the check that let it go (secure input) took time, and the user
// may have pressed something meanwhile.
class X11Keyboard : public KeyboardEvents {
 public:
  struct Hooks {
    // Whether the front window is a terminal, whose paste is
    // Control+Shift+V.
    std::function<bool()> frontIsTerminal;
    // Whether the key may still go down; false holds it back (nothing of
    // the event is sent).
    std::function<bool()> mayPress;
    // Waits until the front client has handled the keys sent to it; false
    // when that cannot be known.
    std::function<bool()> frontCaughtUp;
  };

  explicit X11Keyboard(X11Display& display, Hooks hooks = {});
  // Releases held keys and gives the spare keycodes their empty mapping back.
  ~X11Keyboard() override;
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  // A source; null when the server has no XTest extension.
  std::unique_ptr<EventSource> createEventSource(EventSourceState state) override;
  // An event for a virtual key code of the table; null for other codes.
  std::unique_ptr<KeyEvent> createKeyboardEvent(const EventSource& source, std::uint16_t keyCode,
                                                bool keyDown) override;
  // Sends the event and waits until the server has it. A key-down first
  // lets go of the modifiers the user holds and sends nothing (false) when
  // the keyboard still has modifiers then, or when the gate holds it back;
  // a key-up puts them back.
  bool post(KeyEvent& event, std::int32_t tap) override;
  // Whether the key of a virtual key code is down now (either state).
  bool keyState(EventSourceState state, std::uint16_t keyCode) override;

 private:
  struct Spare {
    unsigned char keycode = 0;
    unsigned long keysym = 0;  // what it carries now; 0 = its original empty mapping
    bool held = false;
    std::uint64_t lastUse = 0;
  };

  // A modifier key let go of for the helper's keys, with the keyboards
  // that held it (device ids; empty when they could not be asked).
  struct Holder {
    unsigned long device = 0;
    bool xtest = false;  // the XTest keyboard: synthetic keys, the helper's own included
  };
  struct Released {
    unsigned char keycode = 0;
    std::vector<Holder> holders;
  };

  bool postChord(std::uint16_t keyCode, std::uint64_t flags, bool down);
  bool postUnicode(const std::u16string& units, bool down);
  // Lets go of the modifier keys held now; whether the keyboard is left
  // without modifiers (when not, the keys are put back at once).
  bool clearHeldModifiers();
  // Puts back the keys clearHeldModifiers let go of that their keyboard
  // still holds.
  void restoreHeldModifiers();
  void loadModifierMap();
  // The keyboard's effective modifiers; also notes its effective group.
  unsigned effectiveModifiers();
  // A key of the keyboard's own map that types `keysym` in the state the
  // keyboard is in now, without modifiers; 0 when there is none (or it is
  // held down, or Caps Lock is on).
  unsigned char ownKeycode(unsigned long keysym);
  std::vector<Holder> keyboardsHolding(unsigned char keycode);
  bool stillHeld(const Released& key);
  // A keycode that types `keysym` without modifiers: one already carrying it
  // at its first level, else a spare mapped to it; 0 when there is none.
  unsigned char keycodeTyping(unsigned long keysym, bool allowExisting);
  Spare* takeSpare(unsigned long keysym);
  void findSpares();
  void restoreSpares();
  void press(unsigned char keycode, bool down);
  // Presses a key of the event being sent; the first one asks the gate.
  bool pressDown(unsigned char keycode);

  X11Display& display_;
  Hooks hooks_;
  bool gatePending_ = false;
  bool modifierMapLoaded_ = false;
  std::vector<unsigned char> modifierKeycodes_;
  std::vector<unsigned char> lockKeycodes_;
  unsigned numLockMask_ = 0;
  unsigned effectiveMods_ = 0xFFu;
  int effectiveGroup_ = 0;
  _XkbDesc* keymap_ = nullptr;  // the keyboard's map as it was at the first own key
  bool keymapLoaded_ = false;
  std::vector<Released> released_;
  bool sparesLookedUp_ = false;
  int keysymsPerKeycode_ = 0;
  std::vector<Spare> spares_;
  std::uint64_t useClock_ = 0;
  std::vector<std::size_t> heldByUnicode_;  // spares pressed by the last Unicode key-down
  std::vector<unsigned char> heldOwn_;      // own keys pressed by the last Unicode key-down
  std::vector<unsigned char> heldKeys_;     // keycodes pressed by a chord's key-down
};

}  // namespace caretaker::platform::linux_desktop
