#include "platform/linux/x11_client_sync.h"

#include <gtest/gtest.h>

#include <array>

namespace caretaker::platform::linux_desktop {
namespace {

TEST(X11ClientSync, OnlyTheEchoOfThisPingIsItsAnswer) {
  const PingIds ping{301, 302, 0x1a00007, 5000};
  struct Case {
    const char* name;
    unsigned long type;
    int format;
    std::array<long, 5> data;
    bool answer;
  };
  const Case cases[] = {
      {"the echo", 301, 32, {302, 5000, 0x1a00007, 0, 0}, true},
      // The window manager pings the same window with its own timestamps.
      {"an answer to another ping of the window", 301, 32, {302, 4999, 0x1a00007, 0, 0}, false},
      {"an answer from another window", 301, 32, {302, 5000, 0x1c00003, 0, 0}, false},
      {"another protocol", 301, 32, {303, 5000, 0x1a00007, 0, 0}, false},
      {"another message type", 999, 32, {302, 5000, 0x1a00007, 0, 0}, false},
      {"another format", 301, 8, {302, 5000, 0x1a00007, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isPingAnswer(ping, c.type, c.format, c.data.data()), c.answer);
  }
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
