#include "platform/linux/secure_input_check.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace caretaker::platform::linux_desktop {
namespace {

using Kind = FocusReading::Kind;

FocusReading userField(std::int32_t pid = 700) { return {Kind::element, pid, false}; }
FocusReading passwordField(std::int32_t pid = 700) { return {Kind::element, pid, true}; }
FocusReading noFocus(std::int32_t pid = 700) { return {Kind::noFocusedElement, pid, false}; }
FocusReading notAccessible(std::int32_t pid = 800) { return {Kind::notAccessible, pid, false}; }

// A desktop whose answers are scripted: each probe takes the next answer of
// its queue and repeats its last one when the queue runs out.
struct ScriptedDesktop {
  bool grabbed = false;
  std::deque<ClientSync> syncs{ClientSync::confirmed};
  std::deque<FocusReading> focus{userField()};
  bool watchable = true;
  std::deque<bool> quiet{true};

  int focusReads = 0;
  int quietAsks = 0;
  int pausedMs = 0;

  template <typename T>
  static T next(std::deque<T>& queue) {
    T value = queue.front();
    if (queue.size() > 1) queue.pop_front();
    return value;
  }

  SecureInputProbes probes() {
    return {
        [this] { return grabbed; },
        [this] { return next(syncs); },
        [this] {
          ++focusReads;
          return next(focus);
        },
        [this] { return watchable; },
        [this] {
          ++quietAsks;
          return next(quiet);
        },
        [this](int ms) { pausedMs += ms; },
    };
  }
};

struct CheckCase {
  const char* name;
  ScriptedDesktop desktop;
  bool secure;
  int focusReads;
  int quietAsks;
};

TEST(SecureInputCheck, ReadsTheFocusOnceTheFrontClientCaughtUp) {
  std::vector<CheckCase> cases = {
      {"a plain text field", {}, false, 1, 1},
      {"a password field", {.focus = {passwordField()}}, true, 1, 0},
      {"another client holds the keyboard grab", {.grabbed = true}, true, 0, 0},
      {"the front client takes pings but does not answer", {.syncs = {ClientSync::unanswered}}, true, 0, 0},
      // xterm, Tk: nothing to wait for and nothing to read, as before.
      {"a client without pings and without an accessible tree",
       {.syncs = {ClientSync::unsupported}, .focus = {notAccessible()}}, false, 1, 0},
      {"a client without pings is read as it is", {.syncs = {ClientSync::unsupported}, .focus = {passwordField()}},
       true, 1, 0},
      {"no presses can be watched", {.focus = {userField()}, .watchable = false}, false, 1, 0},
      {"no front application", {.focus = {FocusReading{}}}, false, 1, 1},
  };
  for (CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    SecureInputCheck check(c.desktop.probes());
    EXPECT_EQ(check.secureInputOn(), c.secure);
    EXPECT_EQ(c.desktop.focusReads, c.focusReads);
    EXPECT_EQ(c.desktop.quietAsks, c.quietAsks);
  }
}

TEST(SecureInputCheck, ReadsAgainWhenAPressCameWhileItRead) {
  std::vector<CheckCase> cases = {
      // The Tab reached the application after the read: the second read
      // sees the password field it moved to.
      {"a Tab during the read", {.focus = {userField(), passwordField()}, .quiet = {false, true}}, true, 2, 1},
      {"a harmless key during the read", {.focus = {userField()}, .quiet = {false, true}}, false, 2, 2},
      {"presses during every read", {.focus = {userField()}, .quiet = {false}}, true, 3, 3},
  };
  for (CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    SecureInputCheck check(c.desktop.probes());
    EXPECT_EQ(check.secureInputOn(), c.secure);
    EXPECT_EQ(c.desktop.focusReads, c.focusReads);
    EXPECT_EQ(c.desktop.quietAsks, c.quietAsks);
  }
}

TEST(SecureInputCheck, WaitsOutAToolkitBetweenTwoFocusedElements) {
  // GTK 3 shows the field the focus moved to a moment after the key that
  // moved it: in between no element is focused.
  ScriptedDesktop desktop{.focus = {userField(), noFocus(), noFocus(), passwordField()}};
  SecureInputCheck check(desktop.probes());
  EXPECT_FALSE(check.secureInputOn());
  EXPECT_TRUE(check.secureInputOn());
  EXPECT_EQ(desktop.focusReads, 4);
  EXPECT_GT(desktop.pausedMs, 0);
  EXPECT_LE(desktop.pausedMs, 100);

  // Back in a plain field after the gap: not secure.
  ScriptedDesktop back{.focus = {userField(), noFocus(), userField()}};
  SecureInputCheck again(back.probes());
  EXPECT_FALSE(again.secureInputOn());
  EXPECT_FALSE(again.secureInputOn());
}

TEST(SecureInputCheck, AFocusThatStaysHiddenCountsAsUnknownOnlyWhereItWasShown) {
  // The application showed its focused element, then shows none for good:
  // the focus is somewhere it cannot be read.
  ScriptedDesktop lost{.focus = {userField(), noFocus()}};
  SecureInputCheck check(lost.probes());
  EXPECT_FALSE(check.secureInputOn());
  EXPECT_TRUE(check.secureInputOn());
  EXPECT_GE(lost.pausedMs, 98);
  EXPECT_LE(lost.pausedMs, 100);

  // An application that never shows a focused element is typed into as
  // before; the wait for it is taken once per run.
  ScriptedDesktop never{.focus = {noFocus()}};
  SecureInputCheck first(never.probes());
  EXPECT_FALSE(first.secureInputOn());
  const int waited = never.pausedMs;
  EXPECT_GT(waited, 0);
  EXPECT_FALSE(first.secureInputOn());
  EXPECT_FALSE(first.secureInputOn());
  EXPECT_EQ(never.pausedMs, waited);

  // The focus shown by one application says nothing of the next one.
  ScriptedDesktop switched{.focus = {userField(700), noFocus(900)}};
  SecureInputCheck other(switched.probes());
  EXPECT_FALSE(other.secureInputOn());
  EXPECT_FALSE(other.secureInputOn());
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
