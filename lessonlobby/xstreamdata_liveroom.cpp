// Starting the classroom program.
#include "programinstances.h"
#include "logline.h"
#include "xstreamdata.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/startmarks.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The classroom reads its launch document from here when its argument is empty: the document holds the
// session cookie and the RTC keys, which a command line would show to every local user.
constexpr char kLaunchDocumentVariable[] = "LESSONHALL_LAUNCH_JSON";

}  // namespace

QString xStreamData::classroomProgram() const {
  const QString folder = m_classroomFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_classroomFolder;
  const QString program = folder + "/" + QString::fromStdString(platform::programFileName("LessonHall.exe"));
  const QString canonical = QFileInfo(program).canonicalFilePath();
  return canonical.isEmpty() ? program : canonical;
}

bool xStreamData::openLiveRoom() {
  LUM_LOG_INFO("xStreamData", "openLiveRoom", __LINE__) << "open the classroom";
  const QString program = classroomProgram();
  const int ended = lobby::endProgramInstances(program);
  if (ended == 0) {
    LUM_LOG_INFO("IPCModule", "DataBaseMgr##openLiveRoom", __LINE__) << "no classroom is running";
  } else {
    LUM_LOG_INFO("IPCModule", "DataBaseMgr##openLiveRoom", __LINE__) << "classrooms still running were ended:" << ended;
  }
  platform::markStart("classrooms-ended");
  platform::StartOptions options;
  options.environment.push_back({kLaunchDocumentVariable, getRoomArgs().toStdString()});
  platform::markStart("launch-document");
  const long pid = platform::startDetached(program.toStdString(), {std::string()}, options);
  platform::markStart("classroom-started");
  if (pid < 0) {
    // The start failed before any process ran: the error a process object that never ran reports.
    processError(5);
    return false;
  }
  LUM_LOG_INFO("xStreamData", "openLiveRoom", __LINE__) << "classroom started, pid" << pid;
  return true;
}

void xStreamData::processError(int error) {
  static const char* const kNames[] = {"FailedToStart", "Crashed", "Timedout", "ReadError", "WriteError"};
  const char* name = error >= 0 && error < 5 ? kNames[error] : "UnknownError";
  LUM_LOG_INFO("xStreamData", "processError", __LINE__) << "DataBaseMgr::processError===>" << name;
}
