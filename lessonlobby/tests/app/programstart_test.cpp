// The launcher's start-up run whole in a child process: the program LessonLobby itself on a display of the
// test's own, its boxes answered from outside with the keyboard (xdotool), and the start-up with its boxes
// answered in the process (lum_lobbystart_child) where the test must see the boxes' texts or hold a
// worker thread: the exit codes as a parent sees them and what leads to them.
#include "casehome.h"
#include "childrun.h"
#include "dailylog.h"
#include "flockstandin.h"
#include "testenvironment.h"

#include <platform/namedobjects.h>
#include <platform/paths.h>
#include <platform/registry.h>

#include <QDir>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The cases read the launcher's logs and block its crash folder below the home, and expect it as a fresh
// account has it: each has one of its own.
[[maybe_unused]] const bool kOwnHomes = lumtest::giveEachCaseItsOwnHome();

std::string child() { return lumtest::binaryDir() + "/lum_lobbystart_child"; }

// The launcher's data folder (this program's own name would choose another).
QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/DTClass/"; }

QString logText() {
  return lumtest::dailyLogText(dataFolder() + "logs", "_liveStream.log");
}

void blockCrashFolder() {
  QDir().mkpath(dataFolder());
  QDir(dataFolder() + "crash").removeRecursively();
  QFile blocker(dataFolder() + "crash");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

// Another launcher's single-instance lock, held by the case until it ends (the launcher's own call keeps
// its lock for the life of the process, in the home of the case that took it first).
std::unique_ptr<platform::LockFile> holdLauncherLock() {
  auto lock = std::make_unique<platform::LockFile>("nexo-client.lock");
  if (!lock->lock(platform::LockFile::Mode::Exclusive, 0)) return nullptr;
  return lock;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Sleeps in the event loop between checks until the condition holds; false after the limit.
bool waitUntil(const std::function<bool()>& condition, int limitMs) {
  QDeadlineTimer deadline(limitMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// The start-up child on a display of its own (bin/xvfbrun: the server picks a free display itself, so
// programs run at once under ctest -j never meet on one), its exit code as the runner passes it on.
lumtest::ChildRun runOnItsOwnDisplay() {
  return lumtest::runChild(lumtest::binaryDir() + "/xvfbrun", {child()}, {{"QT_QPA_PLATFORM", "xcb"}});
}

// An X display of the test's own with a window manager on it, as a desktop has (bin/xvfbrun: Xvfb with
// Mesa's OpenGL, and openbox), ended with the test. The runner keeps the display while its child lives: a
// shell that names the display and then waits for its input to end.
class OwnDisplay {
 public:
  OwnDisplay() {
    server_.start(QString::fromStdString(lumtest::binaryDir()) + "/xvfbrun",
                  {"sh", "-c", "echo \"$DISPLAY\"; exec cat >/dev/null"});
    QByteArray line;
    waitUntil([&] {
      line += server_.readAllStandardOutput();
      return line.contains('\n') || server_.state() == QProcess::NotRunning;
    }, 90000);
    if (line.contains('\n')) name_ = QString::fromLatin1(line.left(line.indexOf('\n')).trimmed());
  }
  ~OwnDisplay() {
    // The shell's input ends, and the runner ends the server and the manager after it.
    server_.closeWriteChannel();
    if (!server_.waitForFinished(20000)) server_.kill();
    server_.waitForFinished();
  }
  const QString& name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

// The program LessonLobby of bin/ on the display; every window it shows there (its boxes: nothing else
// comes up before a window would) is answered with the Escape key, as a student would, until it ends.
struct ProgramRun {
  int exitCode = -1;
  int boxes = 0;  // windows answered
  QString output;
};

ProgramRun runLauncher(const OwnDisplay& display, const std::map<QString, QString>& extra = {}) {
  ProgramRun run;
  QProcess launcher;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display.name());
  environment.insert("QT_QPA_PLATFORM", "xcb");
  for (const auto& [key, value] : extra) environment.insert(key, value);
  launcher.setProcessEnvironment(environment);
  launcher.setProcessChannelMode(QProcess::MergedChannels);
  launcher.start(QString::fromStdString(lumtest::binaryDir()) + "/LessonLobby", QStringList());
  if (!launcher.waitForStarted()) return run;
  const QString pid = QString::number(launcher.processId());
  QSet<QString> answered;
  const auto xdotool = [&](const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start("xdotool", arguments);
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput());
  };
  waitUntil([&] {
    if (launcher.state() == QProcess::NotRunning) return true;
    for (const QString& window : xdotool({"search", "--onlyvisible", "--pid", pid}).split('\n', Qt::SkipEmptyParts)) {
      answered.insert(window);
      xdotool({"windowfocus", "--sync", window, "key", "Escape"});
    }
    return false;
  }, 180000);
  if (launcher.state() != QProcess::NotRunning) {
    launcher.kill();
    launcher.waitForFinished();
    run.output = QString::fromUtf8(launcher.readAll()) + "\n(killed: it did not end)";
    return run;
  }
  run.exitCode = launcher.exitStatus() == QProcess::NormalExit ? launcher.exitCode() : 256;
  run.boxes = answered.size();
  run.output = QString::fromUtf8(launcher.readAll());
  return run;
}

// The program's exit codes on a display, with its boxes answered from outside.
TEST(LobbyProgram, ACrashReporterFailureAloneEndsWith255) {
  blockCrashFolder();
  OwnDisplay display;
  ASSERT_FALSE(display.name().isEmpty());
  const ProgramRun run = runLauncher(display);
  EXPECT_EQ(run.exitCode, 255) << qPrintable(run.output);
  // Written before the log file opens: to the standard error.
  EXPECT_TRUE(run.output.contains("crash install false:")) << qPrintable(run.output);
  EXPECT_FALSE(logText().contains("gpu d3d load error")) << qPrintable(logText());
}

TEST(LobbyProgram, ACrashReporterFailureThenADeclinedReopenEndsWith254) {
  // Another launcher holds the lock; the crash reporter cannot make its report folder.
  const std::unique_ptr<platform::LockFile> otherLauncher = holdLauncherLock();
  ASSERT_NE(otherLauncher, nullptr);
  blockCrashFolder();
  OwnDisplay display;
  ASSERT_FALSE(display.name().isEmpty());
  const ProgramRun run = runLauncher(display);
  EXPECT_EQ(run.exitCode, 254) << qPrintable(run.output);
  EXPECT_EQ(run.boxes, 1) << qPrintable(run.output);
  // Written before the log file opens: to the standard error.
  EXPECT_TRUE(run.output.contains("crash install false:")) << qPrintable(run.output);
  // No further check after the declined box.
  EXPECT_FALSE(logText().contains("gpu d3d load error")) << qPrintable(logText());
}

TEST(LobbyProgram, WithoutOpenGLTheGraphicsBoxEndsWith252) {
  OwnDisplay display;
  ASSERT_FALSE(display.name().isEmpty());
  // The display's windows without any OpenGL integration: the graphics check fails.
  const ProgramRun run = runLauncher(display, {{"QT_XCB_GL_INTEGRATION", "none"}});
  EXPECT_EQ(run.exitCode, 252) << qPrintable(run.output);
  EXPECT_EQ(run.boxes, 1) << qPrintable(run.output);
  EXPECT_TRUE(logText().contains("gpu d3d load error")) << qPrintable(logText());
}

TEST(LobbyProgramStart, ACrashReporterFailureThenADeclinedReopenEndsWith254AfterTheThreadPoolWait) {
  // Another launcher holds the lock; the crash reporter cannot make its report folder.
  const std::unique_ptr<platform::LockFile> otherLauncher = holdLauncherLock();
  ASSERT_NE(otherLauncher, nullptr);
  blockCrashFolder();

  const lumtest::ChildRun run = lumtest::runChild(
      child(), {}, {{"LUM_BOX_ANSWERS", "取消"}, {"LUM_CHILD_STUCK_JOB", "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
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
  const lumtest::ChildRun run = runOnItsOwnDisplay();
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_TRUE(contains(run.output, "crash install false:")) << run.output;
  EXPECT_TRUE(contains(run.output, "start-up ended with -1")) << run.output;
}

TEST(LobbyProgramStart, WithoutHardwareDrawingTheGraphicsBoxEndsWith252) {
  const lumtest::ChildRun run = lumtest::runChild(child(), {}, {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}});
  EXPECT_EQ(run.exitCode, 252) << run.output;
  EXPECT_TRUE(contains(run.output, "box: 显卡版本过低，严重影响上课效果，请立即升级。")) << run.output;
  EXPECT_TRUE(logText().contains("gpu d3d load error")) << qPrintable(logText());
}

// The clearing that "Delog" asks for runs before the daily log is open. Where the logs folder's file system
// refuses file locks it keeps every log (none can be told from one a running classroom still writes), and
// the daily log says so once.
TEST(LobbyProgramStart, WhereTheLogsCannotBeLockedTheClearingKeepsThemAndTheLogSaysSoOnce) {
  const QString logs = dataFolder() + "logs/";
  QDir().mkpath(logs);
  for (const char* name : {"2024_02_28_liveRoom.log", "2024_02_28_feaction.log"}) {
    QFile file(logs + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("an earlier lesson\n");
  }
  platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings")->setValue("Delog", true);
  std::map<std::string, std::string> environment = lumtest::flockstandin::childEnvironment(
      lumtest::flockstandin::Locking::Refused, QDir(logs).canonicalPath().toStdString(), ENOLCK);
  environment["QT_QPA_PLATFORM"] = "offscreen";
  environment["DISPLAY"] = "";

  const lumtest::ChildRun run = lumtest::runChild(child(), {}, environment);
  EXPECT_EQ(run.exitCode, 252) << run.output;
  EXPECT_TRUE(QFile::exists(logs + "2024_02_28_liveRoom.log"));
  EXPECT_TRUE(QFile::exists(logs + "2024_02_28_feaction.log"));
  EXPECT_FALSE(platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings")->value("Delog").toBool());
  const QString text = logText();
  EXPECT_EQ(text.count("logs kept: the logs folder's file system refuses file locks"), 1) << qPrintable(text);
}

TEST(LobbyProgramStart, OnADisplayWithOpenGLTheStartUpPasses) {
  const lumtest::ChildRun run = runOnItsOwnDisplay();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "start-up ended with 0")) << run.output;
  EXPECT_FALSE(contains(run.output, "box: 显卡版本过低")) << run.output;
  // The daily log of the launcher with its banner.
  const QString text = logText();
  EXPECT_TRUE(text.contains("Version Name:  27_2.0.6_34") || text.contains("Version Name: 27_2.0.6_34")) << qPrintable(text);
  EXPECT_TRUE(text.contains(QString::fromUtf8("initCef code："))) << qPrintable(text);
}

}  // namespace
