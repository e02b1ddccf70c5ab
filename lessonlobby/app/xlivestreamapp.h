#pragma once

#include "pictureset.h"

#include <QString>
#include <QtGlobal>

class QApplication;

// The launcher program's start-up and shutdown around the lesson-list window: data folder and clean-ups,
// the browser context before the application object, the picture scale, the crash reporter, the daily log,
// the single instance, and the graphics, disk and memory checks. Exit codes: -1 crash reporter not
// installed, -2 another launcher runs and the student kept it, -4 no hardware drawing, else the event
// loop's (a parent sees 255, 254, 252).
class XLiveStreamApp {
 public:
  XLiveStreamApp(int& argc, char** argv);
  XLiveStreamApp(const XLiveStreamApp&) = delete;
  XLiveStreamApp& operator=(const XLiveStreamApp&) = delete;

  int run();
  void shutdown();
  int exitCode() const { return m_exitCode; }

  using UiScale = PictureSet;
  // The screen's height decides, against 924 and 1620 for a screen relatively taller than 1366 x 768,
  // else against 1643 and 3008.
  static UiScale uiScaleFor(int width, int height);

  // The warnings of a short disk (free MB of the data folder's volume below 2048) and of short memory
  // (available MB below 1000.0): a log line and a box each. Returns how many boxes were shown.
  static int warnMachineShortages(qint64 diskFreeMB, double availableMemoryMB);
  // The box about another launcher; true when the student chose to reopen.
  static bool askReopen();
  static void showGraphicsBox();

  static constexpr const char* kVersionName = "27_2.0.6_34";
  static constexpr int kVersionCode = 34;

 private:
  void init(int& argc, char** argv);
  int setBrowserSwitches(bool useGpu);
  void createApplication(int& argc, char** argv);
  void applyUiScale();
  void installCrashReporter();
  void openLogFile();
  bool ensureSingleInstance();
  bool checkDirect3D();

  int m_exitCode = 0;
  QApplication* m_application = nullptr;
  bool m_shutDown = false;
};

// The launcher's main: start-up, the window's event loop, shutdown.
int lessonLobbyMain(int argc, char** argv);
