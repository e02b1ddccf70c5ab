/*
 * Runs the classroom program's start and end in a fixed order. The constructor sets the browser
 * switches and starts the engine context before the QApplication exists, then reads the launch
 * argument, installs the crash reporter, opens the daily log and takes the single-instance lock. A
 * failed crash install or a second instance leaves a nonzero m_exitCode, which exec returns
 * without showing anything. Otherwise exec lets pending events run, builds and shows the classroom
 * window, pulls the room snapshot and runs the event loop. The destructor shuts down the engine,
 * the log and the crash reporter, then waits for the thread pool before deleting the application.
 */
#include "xliveroomapp.h"

#include "cefswitches.h"
#include "comfunction.h"
#include "crashreporter.h"
#include "launchdocument.h"
#include "logline.h"
#include "logmanager.h"
#include "lumlivenetmgr.h"
#include "pictureset.h"
#include "threadpoolwait.h"
#include "xdtclassroom.h"
#include "ximagefactory.h"
#include "xglobaldata.h"

#include "crashrpt/crashrpt.h"
#include "platform/secretmask.h"
#include "platform/startmarks.h"
#include "platform/titledwindow.h"
#include "platform/outsidejson.h"

#include <browserwidget/browserwidget.h>
#include <widgetkit/widgetkit.h>

#include <QApplication>
#include <QDate>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTime>

#include <vector>

namespace {

// A line of 76 '=' framing the start banner in the log.
const QString kRule(76, QLatin1Char('='));

}  // namespace

XLiveRoomApp::XLiveRoomApp(int& argc, char** argv) { init(argc, argv); }

void XLiveRoomApp::init(int& argc, char** argv) {
  ComFunction::initAppDirs();
  platform::markStart("data-folders");
  // Switches go in first, then the engine context, both before the QApplication; the returned code
  // is only logged at the end of init.
  const int cefCode = initCef();
  platform::markStart("switches-staged");
  createApplication(argc, argv);
  platform::markStart("qt-application-and-pictures");
  // QCoreApplication::arguments needs the application object, so this must follow
  // createApplication.
  m_launchArgument = launchdocument::launchArgument(QCoreApplication::arguments());
  XGlobalData::instance()->iniLiveRoomData(m_launchArgument);
  platform::markStart("launch-document");
  // Reads version and crashUploadUrl from the launch argument, so it must follow the line that
  // sets it.
  installCrashReport();
  platform::markStart("crash-reporter");
  initLogFile();
  platform::markStart("daily-log");
  // With -2 the rest of init is skipped and exec returns the code without building a window.
  if (!checkSingleInstance()) {
    m_exitCode = -2;
    return;
  }
  platform::markStart("lock");
  LUM_LOG_INFO("Main", "Init", __LINE__) << kRule;
  LUM_LOG_INFO("Main", "Init", __LINE__) << "Local Date: " + QDate::currentDate().toString("dd.MM.yyyy")
                                            << "Local Time: " + QTime::currentTime().toString("hh:mm:ss");
  LUM_LOG_INFO("Main", "Init", __LINE__) << "LUMLiveRoom start!:";
  LUM_LOG_INFO("Main", "Init", __LINE__) << kRule + "\n\n";
  // The document carries the cookie and the RTC keys: the log gets them masked.
  LUM_LOG_INFO("Main", "Init", __LINE__)
      << QString::fromStdString(platform::maskSecretsInText(m_launchArgument.toStdString()));
  LUM_LOG_INFO("Main", "Init", __LINE__) << QString::fromUtf8("initCef code：") + QString::number(cefCode);
}

int XLiveRoomApp::initCef() {
  setLessonHallSwitches(programFolder());
  return BrowserWidget::initCefContext();
}

void XLiveRoomApp::createApplication(int& argc, char** argv) {
  // Plug-ins beside the program; the working folder may be anywhere.
  QCoreApplication::addLibraryPath(QString::fromStdString(programFolder()));
  m_application = new QApplication(argc, argv);
  initResourcePath();
}

void XLiveRoomApp::initResourcePath() {
  // With no primary screen the rectangle is empty, 0x0, which always picks scale 1.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  applyPictureSet(pictureSetFor(screen.width(), screen.height()));
}

void XLiveRoomApp::installCrashReport() {
  // Missing keys give empty strings through QJsonValue::toString.
  const QJsonObject root = platform::readOutsideJson(m_launchArgument.toUtf8()).object();
  const std::wstring version = root.value("version").toString().toStdWString();
  const std::wstring url = root.value("crashUploadUrl").toString().toStdWString();
  QString error;
  // Init goes on after a failure; m_exitCode -1 stops exec, and the flag below stays false, so the
  // destructor skips uninstalling.
  if (!installProgramCrashReport(version, url, error)) {
    LUM_LOG_CRITICAL("Main", "installCrashReport", __LINE__) << "crash install false:" << error;
    m_exitCode = -1;
    return;
  }
  m_crashReporterInstalled = true;
}

void XLiveRoomApp::initLogFile() {
  // One log file per day, named by the yyyy_MM_dd date under the application data folder.
  const QString path =
      ComFunction::appDataDir() + "logs/" + QDate::currentDate().toString("yyyy_MM_dd") + "_liveRoom.log";
  LogManager::instance()->open(1, 2, path);
}

bool XLiveRoomApp::checkSingleInstance() {
  // Getting the lock means no other instance holds it.
  if (ComFunction::createSingleInstanceLock("nexo-client-lessonhall.lock")) return true;
  std::vector<unsigned long> others;
  // When the search for another LessonHall.exe reports false, the program starts anyway despite
  // the held lock.
  if (!ComFunction::findProcessesByName(L"LessonHall.exe", &others)) return true;
  platform::TitledWindow window = platform::TitledWindow::find(QStringLiteral("LessonHall"));
  window.restoreAndRaise();
  LUM_LOG_INFO("RqLiveRoom", "single", __LINE__) << "another classroom is running: its window is brought to the front";
  return false;
}

int XLiveRoomApp::exec() {
  // A failure in init returns here, before any window or event loop.
  if (m_exitCode != 0) return m_exitCode;
  // The browser engine finishes its start from the event loop, its cookie store among it; a cookie
  // written before that is lost, and the window writes the courseware page's session cookie.
  QCoreApplication::processEvents();
  platform::markStart("engine-events");
  // The window lives on this stack frame for the whole event loop.
  XDTClassRoom window;
  platform::markStart("window-constructed");
  window.setWindowIcon(QIcon(widgetkit::instance()->generateCustomImageUrl("/icon", "", false, 1)));
  window.setObjectName(QStringLiteral("mainwindow"));
  window.initRoom();
  window.show();
  window.raise();
  window.activateWindow();
  // Pulled only after the window is shown, so the snapshot's answer finds a room to restore.
  pullRoomSnapshot();
  platform::markStart("shown");
  m_exitCode = QApplication::exec();
  return m_exitCode;
}

void XLiveRoomApp::pullRoomSnapshot() {
  // The lesson's saved state, for a student who comes in late; the snapshot factory restores the room
  // from its answer.
  xImageFactory::instance()->pullImage();
}

XLiveRoomApp::~XLiveRoomApp() {
  // Teardown runs in order: engine, log, crash reporter, thread pool and, last, the application
  // object.
  BrowserWidget::unInitCefContext();
  if (LogManager* log = LogManager::instance()) log->release();
  if (m_crashReporterInstalled) {
    // The uninstall function is looked up by ordinal; if it is not found, nothing is called.
    if (auto uninstall = crashReportLibrary().function<crashrpt::UninstallFunction>(crashrpt::kOrdinalUninstall))
      uninstall();
  }
  // Before the application object goes: its destructor would wait for a stuck job without a limit.
  waitThreadPool(m_exitCode);
  delete m_application;
}
