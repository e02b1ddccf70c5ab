#include "platform/startmarks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct ParsedMark {
  std::string word, stage;
  long long nanos = 0;
};

ParsedMark parse(const std::string& line) {
  ParsedMark mark;
  std::istringstream in(line);
  in >> mark.word >> mark.stage >> mark.nanos;
  return mark;
}

// The marks of a start made before the log opens reach it first and in order, later ones as they come;
// without a writer they wait in memory again.
TEST(StartMarks, KeptUntilTheWriterThenWrittenInOrder) {
  std::vector<std::string> written;
  platform::setStartMarkWriter(nullptr);
  const long long before = platform::monotonicNanos();
  platform::markStart("first");
  platform::markStart("second");
  EXPECT_TRUE(written.empty());

  platform::setStartMarkWriter([&](const std::string& line) { written.push_back(line); });
  ASSERT_EQ(written.size(), 2u);
  platform::markStart("third");
  ASSERT_EQ(written.size(), 3u);

  platform::setStartMarkWriter(nullptr);
  platform::markStart("fourth");
  EXPECT_EQ(written.size(), 3u);
  std::vector<std::string> later;
  platform::setStartMarkWriter([&](const std::string& line) { later.push_back(line); });
  platform::setStartMarkWriter(nullptr);
  ASSERT_EQ(later.size(), 1u);
  written.push_back(later.front());

  const std::vector<std::string> stages = {"first", "second", "third", "fourth"};
  long long previous = before;
  for (size_t i = 0; i < written.size(); ++i) {
    const ParsedMark mark = parse(written[i]);
    EXPECT_EQ(mark.word, "startmark");
    EXPECT_EQ(mark.stage, stages[i]);
    EXPECT_GE(mark.nanos, previous) << written[i];
    previous = mark.nanos;
  }
  EXPECT_LE(previous, platform::monotonicNanos());
}

// Without a log, a process that loads page after page keeps only its first marks.
TEST(StartMarks, KeepsTheFirstMarksOnlyWhileNothingWrites) {
  platform::setStartMarkWriter(nullptr);
  for (int i = 0; i < 600; ++i) platform::markStart(i == 0 ? "start" : "later");
  std::vector<std::string> written;
  platform::setStartMarkWriter([&](const std::string& line) { written.push_back(line); });
  platform::setStartMarkWriter(nullptr);
  ASSERT_EQ(written.size(), 512u);
  EXPECT_EQ(parse(written.front()).stage, "start");
}

TEST(StartMarks, LineFormat) {
  EXPECT_EQ(platform::startMarkLine("daily-log", 1234567890123), "startmark daily-log 1234567890123");
}

}  // namespace
