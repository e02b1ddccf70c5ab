// The launcher's start-up and shutdown as the program runs them, with the boxes answered in the process:
// "LUM_BOX_ANSWERS" lists the button labels to click, one per box, separated by "|" (the first button
// when the list runs out); after the start-up every box is written to the standard error as
// "box: <text>" and the exit code as "start-up ended with <code>". Then:
// "LUM_CHILD_HOLD" set: after a start-up that left the exit code at 0, prints "holding" and waits to be
// ended; otherwise the event loop is not run. "LUM_CHILD_STUCK_JOB" set: a job of the global thread pool
// sleeps for a minute, so the shutdown's wait runs out.
#include "boxanswerer.h"
#include "xlivestreamapp.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace {

BoxAnswerer* g_answerer = nullptr;

void answerBoxes() {
  const QStringList answers = qEnvironmentVariable("LUM_BOX_ANSWERS").split('|', Qt::SkipEmptyParts);
  g_answerer = new BoxAnswerer(answers);
  g_answerer->setParent(QCoreApplication::instance());
  if (qEnvironmentVariableIsSet("LUM_CHILD_STUCK_JOB")) {
    QThreadPool::globalInstance()->start([] { QThread::sleep(60); });
  }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(answerBoxes)

int main(int argc, char** argv) {
  // The data folder follows the program's name, as the launcher's own.
  QCoreApplication::setApplicationName(QStringLiteral("LessonLobby"));
  XLiveStreamApp app(argc, argv);
  if (g_answerer) {
    for (const auto& box : g_answerer->boxes) std::fprintf(stderr, "box: %s\n", box.text.toUtf8().constData());
  }
  std::fprintf(stderr, "start-up ended with %d\n", app.exitCode());
  std::fflush(stderr);
  if (app.exitCode() == 0 && qEnvironmentVariableIsSet("LUM_CHILD_HOLD")) {
    std::fprintf(stderr, "holding\n");
    std::fflush(stderr);
    for (;;) ::pause();
  }
  const int result = app.exitCode();
  app.shutdown();
  return result;
}
