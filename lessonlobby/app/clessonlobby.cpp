#include "clessonlobby.h"

#include "programinstances.h"
#include "dtshellclasslistdlg.h"
#include "logline.h"
#include "xstreamdata.h"

#include "platform/outsidejson.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTimer>

CLessonLobby::CLessonLobby(QObject* parent) : QObject(parent) {
  m_dialog = new DTShellClassListDlg();
  connect(m_dialog, &DTShellClassListDlg::ipcMessage, this, &CLessonLobby::onIpcMessage, Qt::DirectConnection);
  connect(m_dialog, &DTShellClassListDlg::exitClassListProcessSignal, this, &CLessonLobby::onUnInitClassListProcess,
          Qt::DirectConnection);
  connect(m_dialog, &DTShellClassListDlg::openClassRoomSignal, this, &CLessonLobby::onOpenClassRoomSignal,
          Qt::DirectConnection);
}

// The window is not deleted here: it goes with deleteLater on the way out, or with the application.
CLessonLobby::~CLessonLobby() = default;

void CLessonLobby::showClassList() {
  if (m_dialog) m_dialog->showAndReload();
}

void CLessonLobby::stopPingTimer() {
  if (m_pingTimer && m_pingTimer->isActive()) m_pingTimer->stop();
}

void CLessonLobby::onOpenClassRoomSignal() {
  if (m_dialog) m_dialog->closeExitBox();
  xStreamData* data = xStreamData::instance();
  data->setCloseEnabled(false);
  if (!data->openLiveRoom()) {
    if (m_dialog) m_dialog->enterRoomFaild();
    return;
  }
  if (m_dialog) m_dialog->onStartAnimation();
  if (!m_pingTimer) {
    m_pingTimer = new QTimer(this);
    m_pingTimer->setObjectName(QStringLiteral("pingTimer"));
    m_pingTimer->setInterval(kPingIntervalMs);
    connect(m_pingTimer, &QTimer::timeout, this, &CLessonLobby::onPingLiveRoom);
  }
  m_pingTimer->start();
}

void CLessonLobby::onPingLiveRoom() {
  // A look at this user's processes: nothing to wait for, so the window never stalls.
  if (lobby::programRunning(xStreamData::instance()->classroomProgram())) return;
  LUM_LOG_INFO("LessonLobby", "LessonLobby##onPingLiveRoom", __LINE__) << "LessonHall exit !";
  stopPingTimer();
  if (m_dialog) {
    m_dialog->onStopAnimation();
    m_dialog->showAndReload();
    m_dialog->enterRoomFaild();
  }
}

void CLessonLobby::onIpcMessage(QString message) {
  xStreamData* data = xStreamData::instance();
  data->clearOpening();
  data->setCloseEnabled(true);
  const QJsonObject report = platform::readOutsideJson(message.toUtf8()).object();
  const QString type = report.value(QStringLiteral("Type")).toString();
  LUM_LOG_INFO("CLumLiveStream", "onIpcMessage", __LINE__) << "this message is:" << type;
  if (type == QLatin1String("RoomExit")) {
    stopPingTimer();
    if (m_dialog) {
      // A classroom closed while it still joins ends before its "InitSucceed": the loading animation of
      // its start would stay over the list for good. A class that ran has none left, and its start wrote
      // the record already.
      m_dialog->endAnimation();
      m_dialog->showAndReload();
    }
  } else if (type == QLatin1String("InitError")) {
    const int errorCode = report.contains(QStringLiteral("errorCode")) ? report.value(QStringLiteral("errorCode")).toInt() : 0;
    LUM_LOG_INFO("CLessonLobby", "InitError", __LINE__) << "!!!errorCode: " << errorCode;
    stopPingTimer();
    if (m_dialog) {
      m_dialog->onStopAnimation();
      m_dialog->showAndReload();
      m_dialog->enterRoomFaild();
    }
  } else if (type == QLatin1String("reloadClassroom")) {
    stopPingTimer();
    if (m_dialog) m_dialog->requestRoomInitLater();
  } else if (type == QLatin1String("InitSucceed")) {
    if (m_dialog) {
      m_dialog->onStopAnimation();
      m_dialog->hide();
    }
  } else if (type == QLatin1String("backLogin")) {
    stopPingTimer();
    if (m_dialog) m_dialog->loadLoginPage();
  }
}

void CLessonLobby::onUnInitClassListProcess() {
  if (m_dialog) {
    m_dialog->deleteLater();
    m_dialog = nullptr;
  }
  xStreamData::instance()->clearOpening();
  LUM_LOG_INFO("CLumLiveStream", "onExitClassListProcess", __LINE__) << "quit!";
  QCoreApplication::quit();
}
