// The launcher's start-up run whole in a child process (the program's start-up with its boxes answered in
// the process): the exit codes as a parent sees them and what leads to them.
#include "childrun.h"
#include "comfunction.h"
#include "testenvironment.h"

#include <platform/paths.h>

#include <QDir>
#include <QDate>
#include <QFile>
#include <QStandardPaths>

#include <map>

#include <gtest/gtest.h>

namespace {

std::string child() { return lumtest::binaryDir() + "/lum_lobbystart_child"; }

// The launcher's data folder (this program's own name would choose another).
QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/DTClass/"; }

// The children draw with Mesa's software OpenGL, whose driver keeps blocks past the leak check.
const std::map<std::string, std::string> kNoLeakCheck = {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0"}};

std::map<std::string, std::string> with(std::map<std::string, std::string> environment) {
  environment.insert(kNoLeakCheck.begin(), kNoLeakCheck.end());
  return environment;
}

QString logText() {
  QFile log(dataFolder() + "logs/" + QDate::currentDate().toString("yyyy_MM_dd") + "_liveStream.log");
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

void blockCrashFolder() {
  QDir().mkpath(dataFolder());
  QDir(dataFolder() + "crash").removeRecursively();
  QFile blocker(dataFolder() + "crash");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LobbyProgramStart, ACrashReporterFailureThenADeclinedReopenEndsWith254AfterTheThreadPoolWait) {
  // Another launcher holds the lock; the crash reporter cannot make its report folder.
  ASSERT_TRUE(ComFunction::createSingleInstanceLock("nexo-client.lock"));
  blockCrashFolder();

  const lumtest::ChildRun run = lumtest::runChild(
      child(), {}, with({{"LUM_BOX_ANSWERS", "取消"}, {"LUM_CHILD_STUCK_JOB", "1"}, {"QT_QPA_PLATFORM", "offscreen"}}));
  EXPECT_EQ(run.exitCode, 254) << run.output;
  EXPECT_TRUE(contains(run.output, "crash install false:")) << run.output;
  EXPECT_TRUE(contains(run.output, "box: 检测到Rakuqi正在运行，是否重新打开?")) << run.output;
  EXPECT_TRUE(contains(run.output, "start-up ended with -2")) << run.output;
  // No further check after the declined box.
  EXPECT_FALSE(contains(run.output, "box: 显卡版本过低")) << run.output;
  // The shutdown ran and its wait for the thread pool ran out.
  EXPECT_TRUE(contains(run.output, "Thread Pool timeout.")) << run.output;
}

TEST(LobbyProgramStart, ACrashReporterFailureAloneEndsWith255) {
  blockCrashFolder();
  const lumtest::ChildRun run =
      lumtest::runChild("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1366x768x24", child()}, with({{"QT_QPA_PLATFORM", "xcb"}}));
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_TRUE(contains(run.output, "crash install false:")) << run.output;
  EXPECT_TRUE(contains(run.output, "start-up ended with -1")) << run.output;
}

TEST(LobbyProgramStart, WithoutHardwareDrawingTheGraphicsBoxEndsWith252) {
  const lumtest::ChildRun run = lumtest::runChild(child(), {}, with({{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}}));
  EXPECT_EQ(run.exitCode, 252) << run.output;
  EXPECT_TRUE(contains(run.output, "box: 显卡版本过低，严重影响上课效果，请立即升级。")) << run.output;
  EXPECT_TRUE(logText().contains("gpu d3d load error")) << qPrintable(logText());
}

TEST(LobbyProgramStart, OnADisplayWithOpenGLTheStartUpPasses) {
  const lumtest::ChildRun run =
      lumtest::runChild("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1366x768x24", child()}, with({{"QT_QPA_PLATFORM", "xcb"}}));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "start-up ended with 0")) << run.output;
  EXPECT_FALSE(contains(run.output, "box: 显卡版本过低")) << run.output;
  // The daily log of the launcher with its banner.
  const QString text = logText();
  EXPECT_TRUE(text.contains("Version Name:  27_2.0.6_34") || text.contains("Version Name: 27_2.0.6_34")) << qPrintable(text);
  EXPECT_TRUE(text.contains(QString::fromUtf8("initCef code："))) << qPrintable(text);
}

}  // namespace
