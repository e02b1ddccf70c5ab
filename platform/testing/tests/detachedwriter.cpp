// A test program whose case starts a program detached, as the classroom starts LogShipService at its
// close: the program writes into the home a while after the case, once the test program is done with
// its cases.
#include "platform/process.h"

#include <gtest/gtest.h>

namespace {

TEST(Detached, StartsAProgramThatWritesIntoTheHomeLater) {
  const long pid = platform::startDetached("/bin/sh", {"-c", "sleep 2; mkdir -p \"$HOME/.config/written later\""});
  ASSERT_GT(pid, 0);
}

}  // namespace
