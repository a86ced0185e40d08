#include "platform/linux/wayland_keyboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace caretaker::platform::linux_desktop {
namespace {

// XTest on Xwayland, as the Wayland keyboard sees it: counts what reaches it.
class RecordingXKeyboard : public KeyboardEvents {
 public:
  std::unique_ptr<EventSource> createEventSource(EventSourceState) override {
    ++sources;
    return std::make_unique<EventSource>();
  }
  std::unique_ptr<KeyEvent> createKeyboardEvent(const EventSource&, std::uint16_t, bool) override { return nullptr; }
  bool post(KeyEvent&, std::int32_t) override {
    ++posted;
    return true;
  }
  bool keyState(EventSourceState, std::uint16_t keyCode) override { return keyCode == 53 && escapeDown; }

  int sources = 0;
  int posted = 0;
  bool escapeDown = false;
};

TEST(WaylandKeyboard, WithoutAVirtualKeyboardXTestServesXClientsOnly) {
  struct Case {
    const char* name;
    bool xClientFocused;
    bool sourceMade;
  };
  for (const Case c : {Case{"a native Wayland window has the focus", false, false},
                       Case{"an X client has the focus", true, true}}) {
    RecordingXKeyboard x;
    WaylandKeyboard keyboard(nullptr, {&x, [&] { return c.xClientFocused; }});
    keyboard.announceText(u"hello");
    EXPECT_EQ(keyboard.createEventSource(EventSourceState::hidSystemState) != nullptr, c.sourceMade) << c.name;
    EXPECT_EQ(x.sources, c.sourceMade ? 1 : 0) << c.name;
  }
}

TEST(WaylandKeyboard, NoCompositorAndNoXwaylandIsNoSource) {
  WaylandKeyboard keyboard(nullptr, {});
  EXPECT_EQ(keyboard.createEventSource(EventSourceState::combinedSessionState), nullptr);
  EXPECT_FALSE(keyboard.keyState(EventSourceState::hidSystemState, 53));
}

TEST(WaylandKeyboard, EscapeIsReadFromXwaylandWhereThereIsOne) {
  RecordingXKeyboard x;
  x.escapeDown = true;
  WaylandKeyboard keyboard(nullptr, {&x, [] { return false; }});
  EXPECT_TRUE(keyboard.keyState(EventSourceState::hidSystemState, 53));
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
