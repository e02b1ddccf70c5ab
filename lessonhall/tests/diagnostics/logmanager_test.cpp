#include "logbrowser.h"
#include "logmanager.h"
#include "casehome.h"
#include "platform/heldfiles.h"
#include "platform/startmarks.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The cases write below the home (reports, a folder blocked by a file, log files) and expect it as a fresh
// account has it: each has one of its own.
[[maybe_unused]] const bool kOwnHomes = lumtest::giveEachCaseItsOwnHome();

class LogFile : public testing::Test {
 protected:
  void SetUp() override {
    folder = QDir::homePath() + "/logs/";
    QDir().mkpath(folder);
    path = folder + "2024_03_01_liveRoom.log";
  }
  void TearDown() override {
    if (manager) manager->release();
  }
  void open(int mode = 2) {
    manager = LogManager::instance();
    manager->open(1, mode, path);
  }
  void release() {
    manager->release();
    manager = nullptr;
  }
  QByteArray contents() const {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }
  QList<QByteArray> lines() const {
    QList<QByteArray> all = contents().split('\n');
    if (!all.isEmpty() && all.last().isEmpty()) all.removeLast();
    return all;
  }

  QString folder;
  QString path;
  LogManager* manager = nullptr;
};

TEST_F(LogFile, LineFormatPerLevel) {
  open();
  qInfo().noquote() << "[" << "IPCModule" << "][" << "LumLiveroomObj##sendIPCMsg" << "]" << 1739 << "Room init failed!";
  qWarning("warned");
  qCritical("critical");
  qDebug("debug dropped");
  qInfo("%s", "");
  release();
  auto all = lines();
  ASSERT_EQ(all.size(), 4) << contents().toStdString();
  const QString time = "\\d\\d:\\d\\d:\\d\\d \\d\\d\\d";
  EXPECT_TRUE(QRegularExpression("^INFO   " + time + ",0; \\[ IPCModule \\]\\[ LumLiveroomObj##sendIPCMsg \\] 1739 Room init failed!\r$")
                  .match(QString::fromUtf8(all[0])).hasMatch())
      << all[0].toStdString();
  EXPECT_TRUE(QRegularExpression("^ERROR   " + time + ",0; warned\r$").match(QString::fromUtf8(all[1])).hasMatch());
  EXPECT_TRUE(QRegularExpression("^CRITICAL   " + time + ",0; critical\r$").match(QString::fromUtf8(all[2])).hasMatch());
  EXPECT_TRUE(QRegularExpression("^INFO   " + time + ",0; \r$").match(QString::fromUtf8(all[3])).hasMatch());
  EXPECT_TRUE(contents().endsWith("\r\n"));
}

QStringList& seenByTheOuterHandler() {
  static QStringList seen;
  return seen;
}

void outerHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
  seenByTheOuterHandler().append(message);
}

// The start's time marks made before the daily log opens reach it when it opens, in order, and later ones as
// they are made; after the log is released they no longer go to its file.
TEST_F(LogFile, StartMarksComeInWhenTheLogOpens) {
  platform::markStart("before-open");
  open();
  platform::markStart("while-open");
  release();
  platform::markStart("after-release");
  const auto all = lines();
  ASSERT_EQ(all.size(), 2) << contents().toStdString();
  EXPECT_TRUE(all[0].contains("[ Main ][ startMark ]") && all[0].contains("startmark before-open ")) << all[0].toStdString();
  EXPECT_TRUE(all[1].contains("startmark while-open ")) << all[1].toStdString();
  // The mark kept after the release goes nowhere else in this process.
  platform::setStartMarkWriter([](const std::string&) {});
  platform::setStartMarkWriter(nullptr);
}

TEST_F(LogFile, ReleaseGivesTheMessagesBackToTheHandlerBeforeIt) {
  const QtMessageHandler before = qInstallMessageHandler(outerHandler);
  seenByTheOuterHandler().clear();
  open();
  qInfo("while the log is open");
  release();
  qInfo("after the log");
  const QtMessageHandler after = qInstallMessageHandler(before);
  EXPECT_EQ(after, &outerHandler);
  EXPECT_TRUE(seenByTheOuterHandler().contains("after the log"));
  EXPECT_FALSE(contents().contains("after the log"));
}

TEST(LogLine, FormattingAndFilters) {
  EXPECT_EQ(LogManager::formatLine(QtInfoMsg, "14:05:09 042", "0", "a %1 b %2"), "INFO   14:05:09 042,0; a %1 b %2\r");
  EXPECT_EQ(LogManager::formatLine(QtFatalMsg, "t", "0", "x"), "FATAL   t,0; x\r");
  EXPECT_EQ(LogManager::formatLine(QtDebugMsg, "t", "0", "x"), "DEBUG   t,0; x\r");
  struct Case {
    QString msg;
    bool dropped;
  } cases[] = {
      {"QFSFileEngine::open", true},    {"abc QFSFileEngine", true},  {"QPainter::begin: x", true},
      {"x QPainter::begin", false},     {"QCssParser: y", true},      {"y QCssParser", false},
      {"qfsfileengine", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LogManager::isFiltered(c.msg), c.dropped) << c.msg.toStdString();
}

TEST_F(LogFile, ChineseTextAndPlaceMarkersWrittenAsTheyStand) {
  open();
  qInfo().noquote() << "中文 %1 %3";
  release();
  EXPECT_TRUE(contents().contains(QString("中文 %1 %3\r\n").toUtf8())) << contents().toStdString();
}

TEST_F(LogFile, SecondStartAppendsToTheSameFile) {
  open();
  qInfo("first");
  release();
  open();
  qInfo("second");
  release();
  auto all = lines();
  ASSERT_EQ(all.size(), 2);
  EXPECT_TRUE(all[0].contains("first"));
  EXPECT_TRUE(all[1].contains("second"));
}

TEST_F(LogFile, WindowModeShowsLinesAndWritesNothing) {
  open(3);
  qInfo("to the window");
  ASSERT_NE(manager->window(), nullptr);
  EXPECT_TRUE(manager->window()->isVisible());
  EXPECT_TRUE(manager->window()->textView()->toPlainText().contains("to the window"));
  manager->window()->clearButton()->click();
  EXPECT_TRUE(manager->window()->textView()->toPlainText().isEmpty());
  release();
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_TRUE(contents().isEmpty());
}

TEST_F(LogFile, ReleaseTwiceAndLaterMessagesTakeTheDefaultOutput) {
  open();
  release();
  qInfo("after release");  // Qt's default output
  LogManager::instance()->release();
  EXPECT_TRUE(contents().isEmpty());
}

TEST_F(LogFile, MissingFolderWritesNothingAndDoesNotFail) {
  path = folder + "no/such/folder/x.log";
  open();
  qInfo("lost");
  release();
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LogFile, AnEmptyOrUnopenablePathNeitherDeadlocksNorCrashes) {
  // Qt warns about such a file while it is being opened; the warning comes back to the handler.
  for (const QString& bad : {QString(), folder, folder + "no/such/folder/x.log"}) {
    SCOPED_TRACE(bad.toStdString());
    auto opened = std::make_shared<std::promise<void>>();
    std::future<void> done = opened->get_future();
    LogManager* logs = LogManager::instance();  // its window is made on this thread
    std::thread opener([opened, bad, logs] {
      logs->open(1, 2, bad);
      qInfo("written nowhere");
      opened->set_value();
    });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      opener.detach();  // stuck for good: the test fails without waiting for it
      FAIL() << "open did not return";
    }
    opener.join();
    logs->release();
  }
  open();
  qInfo("after the bad paths");
  release();
  ASSERT_EQ(lines().size(), 1);
  EXPECT_TRUE(lines().front().endsWith("after the bad paths\r"));
}

// The log upload after class clears the logs folder of what no program holds: the open log is held until
// it is released, so a program that lives on after the lesson keeps writing to a file the next upload finds.
TEST_F(LogFile, TheOpenLogIsHeldUntilItIsReleased) {
  open();
  qInfo("written while held");
  EXPECT_EQ(platform::removeUnlessHeld(QFile::encodeName(path).toStdString()), platform::HeldFileRemoval::Held);
  EXPECT_TRUE(contents().contains("written while held"));
  release();
  EXPECT_EQ(platform::removeUnlessHeld(QFile::encodeName(path).toStdString()), platform::HeldFileRemoval::Removed);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LogFile, ConcurrentWritersProduceWholeLines) {
  open();
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) qInfo("thread %d line %d payload-payload-payload", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  release();
  auto all = lines();
  ASSERT_EQ(all.size(), kThreads * kLines);
  QRegularExpression whole("^INFO   \\d\\d:\\d\\d:\\d\\d \\d\\d\\d,0; thread \\d line \\d+ payload-payload-payload\r$");
  for (const auto& line : all) ASSERT_TRUE(whole.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
}

TEST_F(LogFile, ReleaseWhileOtherThreadsLog) {
  open();
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&stop, &written, t] {
      for (int i = 0; !stop && i < 2000; ++i) {
        qInfo("writer %d line %d end", t, i);
        ++written;
      }
    });
  }
  auto waitForLines = [&written](int count) {
    for (int waited = 0; written < count && waited < 20000; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  waitForLines(200);
  release();
  // The file is closed when release returns: nothing more reaches it, though the writers go on.
  const QByteArray atRelease = contents();
  waitForLines(written + 100);
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(contents(), atRelease);
  ASSERT_FALSE(atRelease.isEmpty());
  QRegularExpression whole("^INFO   \\d\\d:\\d\\d:\\d\\d \\d\\d\\d,0; writer \\d line \\d+ end\r$");
  for (const auto& line : lines()) ASSERT_TRUE(whole.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
}

TEST_F(LogFile, NestedMessageNeitherDeadlocksNorCrashes) {
  open(3);
  // A message raised while the handler runs on this thread (here by a receiver of the window's line).
  QObject::connect(manager->window(), &LogBrowser::event_add_log, [](const QString&) { qWarning("nested"); });
  qInfo("outer");
  EXPECT_TRUE(manager->window()->textView()->toPlainText().contains("outer"));
  EXPECT_FALSE(manager->window()->textView()->toPlainText().contains("nested"));
}

}  // namespace
