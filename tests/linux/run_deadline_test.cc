#include "platform/linux/run_deadline.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/linux/deadline_clock.h"
#include "platform/linux/socket_watchdog.h"

namespace caretaker::platform::linux_desktop {
namespace {

using std::chrono::milliseconds;

TEST(RunDeadline, WaitsAreTheCallsLimitOrWhatIsLeftWhicheverIsLess) {
  const RunDeadline deadline(milliseconds(10'000));
  EXPECT_EQ(deadline.waitMs(300), 300);
  EXPECT_GT(deadline.waitMs(), 9'000);
  EXPECT_LE(deadline.waitMs(), 10'000);

  const RunDeadline spent(milliseconds(0));
  EXPECT_TRUE(spent.expired());
  EXPECT_EQ(spent.waitMs(300), 0);
  EXPECT_EQ(spent.waitMs(), 0);
}

TEST(RunDeadline, ExtendingMovesTheDeadlineByTheAskedTime) {
  RunDeadline deadline(milliseconds(0));
  const auto before = deadline.deadline();
  deadline.extend(milliseconds(5'000));
  EXPECT_EQ(deadline.deadline() - before, milliseconds(5'000));
  EXPECT_FALSE(deadline.expired());
  deadline.extend(milliseconds(-1'000));  // nothing is taken back
  EXPECT_EQ(deadline.deadline() - before, milliseconds(5'000));
}

TEST(DeadlineClock, APauseAndTheCharactersWorkUpToItsAllowanceMoveTheDeadline) {
  RunDeadline deadline(milliseconds(10'000));
  DeadlineClock clock(deadline);
  auto before = deadline.deadline();
  clock.pauseAfterCharacter(0.01);
  // The first character gets the whole allowance, whatever it took.
  EXPECT_EQ(deadline.deadline() - before, milliseconds(10) + kTypedCharacterAllowance);

  // A character whose checks waited longer than the allowance (an
  // application that stopped) adds no more than the allowance.
  std::this_thread::sleep_for(kTypedCharacterAllowance + milliseconds(100));
  before = deadline.deadline();
  clock.pauseAfterCharacter(0);
  EXPECT_EQ(deadline.deadline() - before, kTypedCharacterAllowance);

  // A quick character adds about what it took, not the whole allowance.
  before = deadline.deadline();
  clock.pauseAfterCharacter(0);
  EXPECT_LT(deadline.deadline() - before, kTypedCharacterAllowance);
}

// Whether the peer of `socket` sees it shut down within `wait`.
bool peerSeesShutdown(int peer, milliseconds wait) {
  const auto micros = std::chrono::microseconds(wait).count();
  timeval limit{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char byte = 0;
  return recv(peer, &byte, 1, 0) == 0;
}

TEST(SocketWatchdog, ShutsTheSocketDownWhenTheRunsDeadlinePassesAndFollowsItWhenExtended) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  RunDeadline deadline(milliseconds(100));
  SocketWatchdog watchdog(pair[0], deadline);
  deadline.extend(milliseconds(600));
  // Past the first deadline the socket stays up: the deadline moved.
  EXPECT_FALSE(peerSeesShutdown(pair[1], milliseconds(300)));
  EXPECT_FALSE(watchdog.fired());
  // Past the moved one it goes down (the watchdog's own descriptor does it,
  // so the owner may close its descriptor meanwhile).
  close(pair[0]);
  EXPECT_TRUE(peerSeesShutdown(pair[1], milliseconds(5'000)));
  EXPECT_TRUE(watchdog.fired());
  close(pair[1]);
}

TEST(SocketWatchdog, ADisarmedWatchdogLeavesTheSocketUp) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  {
    RunDeadline deadline(milliseconds(10'000));
    SocketWatchdog watchdog(pair[0], deadline);
  }
  EXPECT_FALSE(peerSeesShutdown(pair[1], milliseconds(100)));
  close(pair[0]);
  close(pair[1]);
}

// One thread watches every socket: a watch armed while it waits for a later
// one must still fire on time, and each fires only at its own limit.
TEST(SocketWatchdog, WatchesOfDifferentLimitsFireEachAtItsOwn) {
  int late[2];
  int early[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, late), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, early), 0);
  SocketWatchdog lateWatch(late[0], milliseconds(3'000));
  SocketWatchdog earlyWatch(early[0], milliseconds(100));
  EXPECT_TRUE(peerSeesShutdown(early[1], milliseconds(2'000)));
  EXPECT_TRUE(earlyWatch.fired());
  EXPECT_FALSE(lateWatch.fired());
  EXPECT_FALSE(peerSeesShutdown(late[1], milliseconds(100)));
  for (int fd : {late[0], late[1], early[0], early[1]}) close(fd);
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
