/*
 * Tests which files count as a day's log for a suffix, and that their texts are joined in day
 * order across a year's end.
 */
#include "dailylog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

TEST(DailyLog, EveryDaysFileInTheOrderOfItsDaysAndNothingElse) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The program started on the 31st and wrote on past midnight into that day's file.
  write(folder.filePath("2026_12_31_liveStream.log"), "started\n");
  write(folder.filePath("2027_01_01_liveStream.log"), "InitSucceed\n");
  write(folder.filePath("2026_12_31_liveRoom.log"), "another log\n");
  // A character before the date, or one after the suffix, keeps a file out, as does another log's
  // suffix.
  write(folder.filePath("x2026_12_30_liveStream.log"), "not a day's\n");
  write(folder.filePath("2026_12_30_liveStream.log.1"), "not a day's\n");
  EXPECT_EQ(lumtest::dailyLogText(folder.path(), "_liveStream.log"), "started\nInitSucceed\n");
  // A folder that does not exist gives an empty text.
  EXPECT_EQ(lumtest::dailyLogText(folder.path() + "/missing", "_liveStream.log"), "");
}

TEST(DailyLog, NamesOfADailyLog) {
  const struct {
    const char* name;
    bool daily;
  } cases[] = {
      {"2026_12_31_liveRoom.log", true},
      {"logs/2026_12_31_liveRoom.log", true},
      {"/home/a/DTClass/logs/2027_01_01_liveRoom.log", true},
      {"2026-12-31_liveRoom.log", false},
      {"2026_12_3x_liveRoom.log", false},
      {"12026_12_31_liveRoom.log", false},
      {"2026_12_31_liveStream.log", false},
      {"_liveRoom.log", false},
  };
  // A name counts only when it starts, after any folder, with four, two and two digits joined by
  // underscores and followed directly by the suffix, so the bare suffix counts as none.
  for (const auto& c : cases) EXPECT_EQ(lumtest::isDailyLogName(c.name, "_liveRoom.log"), c.daily) << c.name;
}

}  // namespace
