#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

// The courseware page as the classroom window drives it: the named page events the teacher's commands
// turn into. The page widget lives in the page-host library, above the window's; the window reaches it
// through this face only.
class ClassroomPage {
 public:
  virtual ~ClassroomPage() = default;

  virtual void sendH5NextPage(int page) = 0;
  virtual void sendH5PrevPage(int page) = 0;
  virtual void sendCommand(const QString& json) = 0;
  virtual void SendTeachingCommand(int cmdType, const QString& color, int size) = 0;
  virtual void SetIsfirst(bool isFirst) = 0;
  virtual void openInteractiveQuestion(const QString& data) = 0;
  virtual void addStudentBean(quint64 uid, int beanNum) = 0;
  virtual void addBarrageMessage(const QString& text) = 0;
  virtual void sendStudentState() = 0;
  virtual void sendNativeSynchMessage(const QString& data) = 0;
  virtual void jsSynchMessage(QString data) = 0;
  virtual void pullImage() = 0;
  // The barrage settings' state (nativeCallWeb to the page's handler, "rqCallback" or its default).
  virtual void onRQBarrageState(QVariantMap map) = 0;
  // The page number the courseware shows now.
  virtual int getCurPage() const = 0;
};

// The courseware video player as the window drives it.
class ClassroomVideoPlayer {
 public:
  virtual ~ClassroomVideoPlayer() = default;
  virtual void sendVideoControl(const QString& data) = 0;
};
