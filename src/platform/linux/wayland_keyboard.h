#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard_events.h"
#include "platform/linux/wayland_keymap.h"

struct zwp_virtual_keyboard_v1;
struct xkb_state;

namespace caretaker::platform::linux_desktop {

class WaylandConnection;

// Key events on a Wayland session, through a virtual keyboard of the
// compositor's (zwp_virtual_keyboard_manager_v1) with a keymap uploaded for
// the run: the seat's layout, plus every character the announced text needs
// on a spare key. The keyboard sends its own modifier state with its keys,
// so keys the user holds on another keyboard do not change them; the
// user's modifiers come back with the user's next key.
//
// Without the protocol (GNOME's and KDE's compositors today) there is no
// event source. The one exception is an X client with the focus when
// Xwayland is there: its keys go through XTest on Xwayland, which reaches
// X clients only, so it is never used for anything else.
class WaylandKeyboard : public KeyboardEvents {
 public:
  struct XFallback {
    KeyboardEvents* keyboard = nullptr;     // XTest on Xwayland; null without DISPLAY
    std::function<bool()> focusedIsXClient;  // whether an X client has the keyboard focus now
  };

  // `connection` may be null (no compositor answered).
  WaylandKeyboard(WaylandConnection* connection, XFallback x);
  // Releases held keys, waits (bounded) until the compositor has every key,
  // and removes the keyboard.
  ~WaylandKeyboard() override;
  WaylandKeyboard(const WaylandKeyboard&) = delete;
  WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

  // Remembers the characters to put in the keymap.
  void announceText(std::u16string_view text) override;
  // Creates the virtual keyboard and uploads its keymap; null when the
  // compositor offers no virtual keyboard (or, on the X fallback, when no X
  // client has the focus), or it does not answer in time.
  std::unique_ptr<EventSource> createEventSource(EventSourceState state) override;
  // An event for a virtual key code of the key table; null for other codes.
  std::unique_ptr<KeyEvent> createKeyboardEvent(const EventSource& source, std::uint16_t keyCode,
                                                bool keyDown) override;
  // Sends the event's keys and flushes them to the compositor; false when
  // there is no keyboard to send them with (nothing was sent).
  bool post(KeyEvent& event, std::int32_t tap) override;
  // Whether a key is down: a Wayland client cannot see other clients' keys,
  // so this answers from Xwayland where there is one (right while an X
  // client has the focus; nothing is down for Xwayland otherwise), else
  // false.
  bool keyState(EventSourceState state, std::uint16_t keyCode) override;

 private:
  bool ensureKeyboard();
  bool uploadKeymap(const std::vector<Keysym>& needed);
  std::optional<std::uint32_t> keyTyping(Keysym keysym);
  void sendKey(std::uint32_t key, bool down);
  void sendModifiers();
  void postChord(std::uint16_t keyCode, std::uint64_t flags, bool down);
  void postUnicode(const std::u16string& units, bool down);

  WaylandConnection* connection_;
  XFallback x_;
  bool useX_ = false;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::optional<std::string> seatLayout_;
  bool seatLayoutAsked_ = false;
  std::optional<TypingKeymap> keymap_;
  xkb_state* state_ = nullptr;
  std::vector<Keysym> announced_;
  std::vector<std::uint32_t> heldByUnicode_;
  std::vector<std::uint32_t> heldByChord_;
  std::uint32_t sentModifiers_[4] = {0, 0, 0, 0};
};

}  // namespace caretaker::platform::linux_desktop
