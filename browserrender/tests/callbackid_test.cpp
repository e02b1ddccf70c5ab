// Callback ids keep the number-and-time form and never repeat, whatever the clock does.
#include "callback_id.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(CallbackId, NumberThenMillisecondsAndNoTwoAlike) {
  // The number of the first id of a millisecond is the seeded engine's first draw.
  EXPECT_EQ(browserrender::MakeCallbackIdAt(1700000000000), "36121700000000000");
  std::set<std::string> ids = {"36121700000000000"};
  // The same millisecond, and a clock that stepped back, take the next numbers.
  for (int64_t now : {1700000000000LL, 1700000000000LL, 1699999999000LL}) {
    const std::string id = browserrender::MakeCallbackIdAt(now);
    EXPECT_EQ(id.size(), 17u) << id;
    EXPECT_TRUE(ids.insert(id).second) << id;
  }
  EXPECT_EQ(browserrender::MakeCallbackIdAt(1700000000001), "36121700000000001");
}

}  // namespace
