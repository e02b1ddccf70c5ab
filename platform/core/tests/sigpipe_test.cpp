/*
 * Tests that platform::SigpipeBlock blocks SIGPIPE on the calling thread for its scope. Inside the
 * block, a write to a socket whose peer has closed fails with EPIPE instead of ending the process.
 * On leaving the scope, the earlier mask is restored and no SIGPIPE from those writes is left
 * pending. A block or pending signal the caller already had must survive, and nested blocks must
 * unwind in order.
 */
#include "platform/sigpipe.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// True only when SIGPIPE was raised while blocked and not yet taken.
bool pipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

bool pipeBlocked() {
  sigset_t mask;
  sigemptyset(&mask);
  // With a null new set, SIG_BLOCK changes nothing and only reports the thread's current mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

// A write to a socket whose peer is gone: EPIPE and, without a block, a signal that ends the process.
int writeToClosedPeer() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  close(pair[1]);
  errno = 0;
  ssize_t written = write(pair[0], "x", 1);
  // errno is read before close, so close cannot overwrite it; a successful write gives 0.
  int error = written < 0 ? errno : 0;
  close(pair[0]);
  return error;
}

TEST(SigpipeBlock, FailedWriteReturnsEpipeAndLeavesNoSignalBehind) {
  ASSERT_FALSE(pipeBlocked());
  {
    platform::SigpipeBlock block;
    EXPECT_TRUE(pipeBlocked());
    EXPECT_EQ(writeToClosedPeer(), EPIPE);
    EXPECT_EQ(writeToClosedPeer(), EPIPE);
  }
  EXPECT_FALSE(pipeBlocked());
  // A SIGPIPE still pending when the mask was restored would be delivered and end the process.
  EXPECT_FALSE(pipePending());
}

TEST(SigpipeBlock, WithoutTheBlockTheWriteEndsTheProcess) {
  // The statement runs in a child process; _exit(0) is reached only if the write did not kill it.
  EXPECT_EXIT(
      {
        writeToClosedPeer();
        _exit(0);
      },
      testing::KilledBySignal(SIGPIPE), "");
}

TEST(SigpipeBlock, KeepsABlockAndAPendingSignalOfTheCaller) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &set, &previous);
  raise(SIGPIPE);
  ASSERT_TRUE(pipePending());
  {
    platform::SigpipeBlock block;
    writeToClosedPeer();
  }
  EXPECT_TRUE(pipeBlocked());
  // The block must not consume a signal that was already pending before it began.
  EXPECT_TRUE(pipePending());
  // Clean up: take the signal, restore the mask.
  const timespec now{0, 0};
  // A zero timeout takes the pending SIGPIPE without waiting, so restoring the mask cannot deliver
  // it.
  sigtimedwait(&set, nullptr, &now);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_FALSE(pipePending());
}

TEST(SigpipeBlock, NestedBlocksRestoreInOrder) {
  {
    platform::SigpipeBlock outer;
    {
      platform::SigpipeBlock inner;
      EXPECT_EQ(writeToClosedPeer(), EPIPE);
    }
    // The inner block restores the state it found, which is the outer block's, not the unblocked
    // one.
    EXPECT_TRUE(pipeBlocked());
    EXPECT_EQ(writeToClosedPeer(), EPIPE);
  }
  EXPECT_FALSE(pipeBlocked());
  EXPECT_FALSE(pipePending());
}

}  // namespace
