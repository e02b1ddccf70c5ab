#pragma once

#include "coursewareitem.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

// What the launcher knows about the logged-in student and the lesson being opened: the user's texts, the
// service host, the live id, the live-info answer with its courseware archives, and the flags that keep
// the lesson-list window and the classroom start in step. One per process, GUI thread only.
class xStreamData {
 public:
  static xStreamData* instance();
  ~xStreamData();

  void setIds(qint64 uid, int liveId);
  void setUid(qint64 uid) { m_uid = uid; }
  void setStudentPhone(const QString& phone) { m_studentPhone = phone; }
  void setNickName(const QString& name) { m_nickName = name; }
  void setAvatar(const QString& avatar) { m_avatar = avatar; }
  void setOpenDev(int openDev) { m_openDev = openDev; }
  // 0 once the device test was passed, whatever was set.
  int openDev() const;

  void setOpening() { m_opening = true; }
  void clearOpening() { m_opening = false; }
  bool isOpening() const { return m_opening; }
  void setCloseEnabled(bool enabled) { m_closeEnabled = enabled; }
  bool closeEnabled() const { return m_closeEnabled; }

  QString apphost() const { return m_apphost; }
  qint64 uid() const { return m_uid; }
  int liveId() const { return m_liveId; }
  int role() const { return m_role; }
  int courseId() const { return m_courseId; }
  QString studentPhone() const { return m_studentPhone; }
  QString nickName() const { return m_nickName; }
  QString avatar() const { return m_avatar; }
  QString coursewareRoot() const { return m_coursewareRoot; }
  QString liveInfoText() const { return m_liveInfoText; }
  QMap<QString, CourseWareItem> coursewareItems() const { return m_coursewareItems; }

  // Takes the "data" text of a live-info answer and the courseware archives it lists; an empty text
  // changes nothing.
  void setLiveInfo(const QString& value);

  // The launch document of the classroom, in Qt's indented JSON form.
  QString getRoomArgs();

  // Starts the classroom program beside the launcher with the launch document, after ending a classroom
  // of this user that still runs; false when it could not be started.
  bool openLiveRoom();
  // Logs a classroom start failure by its QProcess::ProcessError number.
  static void processError(int error);
  // The classroom program: LessonHall beside the launcher unless a folder was set.
  QString classroomProgram() const;
  void setClassroomFolder(const QString& folder) { m_classroomFolder = folder; }

  // The absolute path of the first file named fileName in folder or in one of its direct sub-folders;
  // "" when there is none.
  static QString findFile(const QString& folder, const QString& fileName);

 private:
  xStreamData();
  static void destroy();

  qint64 m_uid = 0;
  QString m_studentPhone;
  QString m_nickName;
  QString m_avatar;
  QString m_apphost;
  int m_courseId = 0;
  QString m_liveInfoText;
  QString m_coursewareRoot;
  int m_liveId = 0;
  int m_role = 2;
  QMap<QString, CourseWareItem> m_coursewareItems;
  int m_openDev = 1;
  bool m_opening = false;
  bool m_closeEnabled = true;
  QString m_classroomFolder;
};
