#include "platform/readwait.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using Outcome = platform::ReadWait::Outcome;

// A connected pair of local sockets, closed at the end.
struct SocketPair {
  int fds[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
};

TEST(ReadWait, TellsWhatEndedTheWait) {
  struct Case {
    const char* name;
    bool dataWaiting;
    bool peerClosed;
    bool wokenBefore;
    Outcome expected;
  };
  const Case cases[] = {
      {"nothing happened", false, false, false, Outcome::TimedOut},
      {"bytes arrived", true, false, false, Outcome::Readable},
      {"the peer closed", false, true, false, Outcome::Readable},
      {"woken before the wait", false, false, true, Outcome::Woken},
      {"woken while bytes wait", true, false, true, Outcome::Woken},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    platform::ReadWait wait;
    if (c.dataWaiting) {
      ASSERT_EQ(::write(pair.fds[1], "x", 1), 1);
    }
    if (c.peerClosed) {
      ::close(pair.fds[1]);
      pair.fds[1] = -1;
    }
    if (c.wokenBefore) wait.wake();
    EXPECT_EQ(wait.wait(pair.fds[0], 0), c.expected) << c.name;
  }
}

TEST(ReadWait, AWakeIsConsumedAndTheBytesStayReadable) {
  SocketPair pair;
  platform::ReadWait wait;
  ASSERT_EQ(::write(pair.fds[1], "x", 1), 1);
  wait.wake();
  wait.wake();
  EXPECT_EQ(wait.wait(pair.fds[0], 0), Outcome::Woken);
  EXPECT_EQ(wait.wait(pair.fds[0], 0), Outcome::Readable);
}

TEST(ReadWait, AnotherThreadEndsAWaitWithoutLimit) {
  SocketPair pair;
  platform::ReadWait wait;
  std::thread waker([&] { wait.wake(); });
  EXPECT_EQ(wait.wait(pair.fds[0], -1), Outcome::Woken);
  waker.join();
}

}  // namespace
