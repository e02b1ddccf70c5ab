#pragma once

#include <QString>

class QApplication;

// The classroom program: data folders, the browser context before the application object, the picture
// set, the launch document, the crash reporter, the daily log, the single instance, the window, and the
// way out. Exit codes: -1 crash reporter not installed, -2 another classroom runs, else the event loop's.
class XLiveRoomApp {
 public:
  XLiveRoomApp(int& argc, char** argv);
  ~XLiveRoomApp();
  XLiveRoomApp(const XLiveRoomApp&) = delete;
  XLiveRoomApp& operator=(const XLiveRoomApp&) = delete;

  int exec();

 private:
  void init(int& argc, char** argv);
  int initCef();
  void createApplication(int& argc, char** argv);
  void initResourcePath();
  void installCrashReport();
  void initLogFile();
  bool checkSingleInstance();
  // Asks the service for the lesson's saved state once the window shows.
  void pullRoomSnapshot();

  QString m_launchArgument;
  int m_exitCode = 0;
  QApplication* m_application = nullptr;
  bool m_crashReporterInstalled = false;
};
