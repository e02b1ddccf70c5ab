#include "platform/socketstopswitch.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <system_error>

namespace {

using namespace std::chrono_literals;

// Two connected local sockets; each end closed at the end unless a case closed it.
struct ConnectedEnds {
  int fds[2] = {-1, -1};
  ConnectedEnds() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~ConnectedEnds() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void close(int end) {
    ::close(fds[end]);
    fds[end] = -1;
  }
};

// What a read of fd gives within the time: the byte count, or -2 when nothing came.
ssize_t readWithin(int fd, int timeoutMs) {
  pollfd wait{fd, POLLIN, 0};
  if (::poll(&wait, 1, timeoutMs) <= 0) return -2;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT);
}

TEST(SocketStopSwitch, AStopEndsAReadThatWaitsForAPeerThatNeverSends) {
  std::future<ssize_t> read;  // ends with the ends' close, should the stop fail
  ConnectedEnds ends;
  platform::SocketStopSwitch stopSwitch;
  stopSwitch.watch(ends.fds[0]);
  read = std::async(std::launch::async, [&] {
    char byte = 0;
    return ::recv(ends.fds[0], &byte, 1, 0);
  });
  EXPECT_EQ(read.wait_for(200ms), std::future_status::timeout);
  stopSwitch.stop();
  ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(read.get(), 0);
  EXPECT_TRUE(stopSwitch.stopped());
}

// A socket watched after the stop (a connection made again while the stop came) is shut down at once.
TEST(SocketStopSwitch, ASocketWatchedAfterTheStopIsShutDownAsItIsWatched) {
  ConnectedEnds ends;
  platform::SocketStopSwitch stopSwitch;
  stopSwitch.stop();
  stopSwitch.watch(ends.fds[0]);
  EXPECT_EQ(readWithin(ends.fds[0], 0), 0);
  EXPECT_EQ(readWithin(ends.fds[1], 0), 0) << "the peer sees the end";
}

// The owner closed its connection and another took the descriptor's number: the stop reaches the socket
// it watched, never the one that has that number now.
TEST(SocketStopSwitch, AStopNeverReachesTheConnectionThatTookAClosedDescriptorsNumber) {
  ConnectedEnds first;
  platform::SocketStopSwitch stopSwitch;
  stopSwitch.watch(first.fds[0]);
  const int number = first.fds[0];
  first.close(0);
  ConnectedEnds second;
  ConnectedEnds third;  // one of these takes the freed number
  ASSERT_TRUE(second.fds[0] == number || second.fds[1] == number || third.fds[0] == number ||
              third.fds[1] == number);
  stopSwitch.stop();
  for (ConnectedEnds* other : {&second, &third}) {
    ASSERT_EQ(::send(other->fds[0], "x", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(readWithin(other->fds[1], 1000), 1);
    ASSERT_EQ(::send(other->fds[1], "y", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(readWithin(other->fds[0], 1000), 1);
  }
  EXPECT_EQ(readWithin(first.fds[1], 1000), 0) << "the watched connection ended";
}

// The switch's copy keeps a socket open: once it watches none, the owner's close is the connection's end.
TEST(SocketStopSwitch, AConnectionClosedByItsOwnerEndsOnceTheSwitchWatchesNone) {
  ConnectedEnds ends;
  platform::SocketStopSwitch stopSwitch;
  stopSwitch.watch(ends.fds[0]);
  ends.close(0);
  EXPECT_EQ(readWithin(ends.fds[1], 100), -2) << "held open by the switch";
  stopSwitch.watchNone();
  EXPECT_EQ(readWithin(ends.fds[1], 1000), 0);
  stopSwitch.stop();  // watches nothing: shuts nothing down
}

// A descriptor the switch cannot copy (here a number that cannot be open, as none is left) is reported,
// where the switch watched nothing before and a stop then never reached the socket; the copy of the socket
// watched before goes all the same.
TEST(SocketStopSwitch, ADescriptorItCannotCopyIsReported) {
  ConnectedEnds ends;
  platform::SocketStopSwitch stopSwitch;
  stopSwitch.watch(ends.fds[0]);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  int error = 0;
  try {
    stopSwitch.watch(static_cast<int>(limit.rlim_cur));
  } catch (const std::system_error& e) {
    error = e.code().value();
  }
  EXPECT_EQ(error, EBADF);
  ends.close(0);
  EXPECT_EQ(readWithin(ends.fds[1], 1000), 0) << "the owner's close ends the connection";
}

}  // namespace
