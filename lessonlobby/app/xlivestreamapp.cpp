/*
 * Runs the launcher from construction to exit. The constructor does all start-up in order and
 * records failures in m_exitCode, leaving early at the single-instance and graphics checks. run
 * returns a non-zero code without opening the window, else runs the event loop around a
 * CLessonLobby that lives only as long as the loop. shutdown tears down the engine, log, crash
 * reporter and thread pool before the application object, and lessonLobbyMain calls it on return
 * and on exception.
 */
#include "xlivestreamapp.h"

#include "browserclasslistpage.h"
#include "clessonlobby.h"
#include "comfunction.h"
#include "crashreporter.h"
#include "lobbyswitches.h"
#include "logline.h"
#include "logmanager.h"
#include "programinstances.h"
#include "threadpoolwait.h"

#include "crashrpt/crashrpt.h"
#include "platform/paths.h"

#include <browserwidget/browserwidget.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTime>

#include <exception>

namespace {

const QString kRule(76, QLatin1Char('='));
const char kSingleInstanceKey[] = "nexo-client.lock";

QString programFolder() { return QString::fromStdString(platform::executableDirectory()); }

// The name is passed through platform::programFileName and joined to this program's folder, giving
// a full path beside this program.
QString siblingProgram(const char* windowsName) {
  return programFolder() + "/" + QString::fromStdString(platform::programFileName(windowsName));
}

void showWarning(const QString& text, const QString& buttonLabel) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8("提示"), text, QMessageBox::Yes);
  box.button(QMessageBox::Yes)->setText(buttonLabel);
  box.exec();
}

}  // namespace

XLiveStreamApp::XLiveStreamApp(int& argc, char** argv) { init(argc, argv); }

void XLiveStreamApp::init(int& argc, char** argv) {
  ComFunction::initAppDirs();
  // The count is kept and logged further down, since the log file is not open yet.
  const int unlockableLogs = ComFunction::clearLogsIfRequested();
  // The pen-flick and audio-ducking settings of the Windows user have no counterpart here.
  ComFunction::ResourceFileDel();
  ComFunction::clearSsoundAudioFiles();
  ComFunction::clearOldCourseware();
  // Always with the GPU on, so the two GPU-off switches are never set from here; the returned code
  // is only logged.
  const int cefCode = setBrowserSwitches(true);
  createApplication(argc, argv);
  installCrashReporter();
  openLogFile();

  LUM_LOG_INFO("Main", "Init", __LINE__) << kRule;
  LUM_LOG_INFO("Main", "Init", __LINE__) << "Local Date: " + QDate::currentDate().toString("dd.MM.yyyy")
                                            << "Local Time: " + QTime::currentTime().toString("hh:mm:ss");
  LUM_LOG_INFO("Main", "Init", __LINE__) << QString("Version Name: ") + kVersionName;
  LUM_LOG_INFO("Main", "Init", __LINE__) << "Version Code: " << kVersionCode;
  LUM_LOG_INFO("Main", "Init", __LINE__) << kRule + "\n\n";
  LUM_LOG_INFO("Main", "Init", __LINE__) << QString::fromUtf8("initCef code：") + QString::number(cefCode);
  LUM_LOG_INFO("systemInfo", "Init", __LINE__) << ComFunction::systemVersion();
  if (unlockableLogs > 0) {
    LUM_LOG_WARNING("Main", "clearLogs", __LINE__)
        << unlockableLogs << "logs kept: the logs folder's file system refuses file locks, so a log a running"
        << "program still writes cannot be told apart; they are uploaded again";
  }

  // After createApplication: the reopen question is a message box and needs the application
  // object.
  if (!ensureSingleInstance()) {
    m_exitCode = -2;
    return;
  }
  if (!checkDirect3D()) {
    LUM_LOG_INFO("RqLiveStream", "init", __LINE__) << "gpu d3d load error";
    m_exitCode = -4;
    return;
  }
  // The volume that holds the data folder (the courseware and the caches go there).
  warnMachineShortages(static_cast<qint64>(ComFunction::diskFreeSpaceMB(ComFunction::appDataDir())),
                       ComFunction::availableMemoryMB());
}

int XLiveStreamApp::setBrowserSwitches(bool useGpu) {
  // On the process's global command line before initCefContext below, as applyLobbyProxy requires.
  applyLobbyProxy(ComFunction::readConfigValue("other", "proxy", QString()).toString(),
                  CefCommandLine::GetGlobalCommandLine());
  for (const auto& [key, value] : lessonLobbySwitches(programFolder(), useGpu)) BrowserWidget::globalSetSwitch(key, value);
  return BrowserWidget::initCefContext();
}

void XLiveStreamApp::createApplication(int& argc, char** argv) {
  // Plug-ins beside the program; the working folder may be anywhere.
  QCoreApplication::addLibraryPath(programFolder());
  m_application = new QApplication(argc, argv);
  applyUiScale();
}

XLiveStreamApp::UiScale XLiveStreamApp::uiScaleFor(int width, int height) {
  // Worked: 1920 x 1080 gives 1.40625 against 1.4056, so the screen counts as tall and 1080 lies
  // between 924 and 1620, giving 2 and "/resources/2rx"; 1366 x 768 is not taller (1.0 against
  // 1.0) and 768 is below 1643, giving 1; 3840 x 2160 is tall and reaches 1620, giving 3.
  const bool tall = height / 768.0 > width / 1366.0;
  const int first = tall ? 924 : 1643;
  const int second = tall ? 1620 : 3008;
  UiScale scale;
  scale.multiple = height < first ? 1 : height < second ? 2 : 3;
  scale.folder = QStringLiteral("/resources/%1rx").arg(scale.multiple);
  return scale;
}

void XLiveStreamApp::applyUiScale() {
  // With no primary screen the empty rectangle gives 0 x 0, which falls to multiple 1.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  applyPictureSet(uiScaleFor(screen.width(), screen.height()));
}

void XLiveStreamApp::installCrashReporter() {
  const std::wstring uid = ComFunction::readConfigValue("DevOption", "loadId", QString()).toString().toStdWString();
  const std::wstring version = QString(kVersionName).toStdWString();
  const std::wstring url = CrashReporter::errorReportUrl(uid, version);
  QString error;
  // A failure only sets -1; init goes on, and run returns the code without the window unless a
  // later check replaces it.
  if (!installProgramCrashReport(version, url, error)) {
    LUM_LOG_CRITICAL("Main", "installCrashReport", __LINE__) << "crash install false:" << error;
    m_exitCode = -1;
  }
}

void XLiveStreamApp::openLogFile() {
  const QString path =
      ComFunction::appDataDir() + "logs/" + QDate::currentDate().toString("yyyy_MM_dd") + "_liveStream.log";
  LogManager::instance()->open(1, 2, path);
}

bool XLiveStreamApp::askReopen() {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8("提示"),
                  QString::fromUtf8("检测到Rakuqi正在运行，是否重新打开?") + QString(6, QLatin1Char(' ')),
                  QMessageBox::Yes | QMessageBox::No);
  box.button(QMessageBox::Yes)->setText(QString::fromUtf8("重新打开"));
  box.button(QMessageBox::No)->setText(QString::fromUtf8("取消"));
  // Closing the box any way other than the reopen button counts as no.
  return box.exec() == QMessageBox::Yes;
}

bool XLiveStreamApp::ensureSingleInstance() {
  if (ComFunction::createSingleInstanceLock(kSingleInstanceKey)) return true;
  if (!askReopen()) return false;
  // Both the other launcher and its classroom program are ended; the counts only decide whether a
  // line is logged.
  if (lobby::endProgramInstances(siblingProgram("LessonLobby.exe")) > 0) {
    LUM_LOG_INFO("Main", "ensureSingleInstance", __LINE__) << "Terminate last lumStream";
  }
  if (lobby::endProgramInstances(siblingProgram("LessonHall.exe")) > 0) {
    LUM_LOG_INFO("Main", "ensureSingleInstance", __LINE__) << "Terminate last lumLiveRoom";
  }
  // The ended launcher's lock goes with the last of its processes: this one takes it then, so a third
  // launcher asks again.
  QDeadlineTimer deadline(5000);
  // Tries every 50 ms for up to 5000 ms; on timeout it logs and still returns true, so this
  // launcher runs without holding the lock.
  while (!ComFunction::createSingleInstanceLock(kSingleInstanceKey)) {
    if (deadline.hasExpired()) {
      LUM_LOG_WARNING("Main", "ensureSingleInstance", __LINE__) << "the single-instance lock is still held elsewhere";
      break;
    }
    QThread::msleep(50);
  }
  return true;
}

void XLiveStreamApp::showGraphicsBox() {
  showWarning(QString::fromUtf8("显卡版本过低，严重影响上课效果，请立即升级。"), QString::fromUtf8("关闭"));
}

bool XLiveStreamApp::checkDirect3D() {
  if (ComFunction::isD3D9ExAvailable()) return true;
  showGraphicsBox();
  return false;
}

int XLiveStreamApp::warnMachineShortages(qint64 diskFreeMB, double availableMemoryMB) {
  int boxes = 0;
  // Strict comparisons: exactly 2048 MB free or exactly 1000.0 MB available shows no box; 1500 MB
  // and 800.0 MB show both boxes, one after the other, and return 2.
  if (diskFreeMB < 2048) {
    LUM_LOG_INFO("RqLiveStream", "init", __LINE__) << "DiskFreeSpace less 2G ";
    showWarning(QString::fromUtf8("检测到您的硬盘储存空间不足，继续使用可能严重影响您的使用体验。强烈建议您清理储存空间并预留2G以上后使用"),
                QString::fromUtf8("我知道了"));
    ++boxes;
  }
  if (availableMemoryMB < 1000.0) {
    LUM_LOG_INFO("RqLiveStream", "init", __LINE__) << "memory can use less 1G ";
    showWarning(QString::fromUtf8("当前系统可用内存不足，可能导致上课程序崩溃、卡顿，建议关闭其他程序后再继续使用"),
                QString::fromUtf8("我知道了"));
    ++boxes;
  }
  return boxes;
}

int XLiveStreamApp::run() {
  // A non-zero code from init skips the window and the event loop.
  if (m_exitCode != 0) return m_exitCode;
  BrowserClassListPage::install();
  {
    // In its own block so the lobby, its window pointer and its timer go right after the loop
    // returns, before shutdown deletes the application.
    CLessonLobby lobby;
    lobby.showClassList();
    m_exitCode = QApplication::exec();
  }
  return m_exitCode;
}

void XLiveStreamApp::shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  BrowserWidget::unInitCefContext();
  if (LogManager* log = LogManager::instance()) log->release();
  // Looked up in the crash report library by ordinal; the uninstall runs only when it is found.
  if (auto uninstall = crashReportLibrary().function<crashrpt::UninstallFunction>(crashrpt::kOrdinalUninstall))
    uninstall();
  // Before the application object goes: its destructor would wait for a stuck job without a limit.
  waitThreadPool(m_exitCode);
  delete m_application;
  m_application = nullptr;
}

int lessonLobbyMain(int argc, char** argv) {
  XLiveStreamApp app(argc, argv);
  int result = app.exitCode();
  try {
    result = app.run();
  } catch (...) {
    app.shutdown();
    throw;
  }
  app.shutdown();
  return result;
}
