#pragma once

#include "xliveroomrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The classroom's store of live-room data: the lesson, the current user, the teacher, the RTC product,
// the groups with their students, the connect-mic state, the chosen devices, the courseware page paths
// and the speech settings, plus a few values the window and the media layer share at run time.
//
// Filled once at start-up from the launch document (iniLiveRoomData), then read and updated on the GUI
// thread only; nothing here locks except the creation of the one instance. It sends no signals and
// keeps nothing across runs, apart from the per-lesson registry values at the end.
class XGlobalData {
 public:
  // The program's one store, made on the first call and kept until the process ends.
  static XGlobalData* instance();

  // The program uses instance(); a separate store starts from the same initial values.
  XGlobalData() = default;
  XGlobalData(const XGlobalData&) = delete;
  XGlobalData& operator=(const XGlobalData&) = delete;

  // Fills the store from the launch document and hands the service host, the live id and the login
  // cookie to the classroom API manager. An empty or unreadable document changes nothing.
  void iniLiveRoomData(const QString& text);
  // What the launch document hands the classroom API manager.
  struct ApiAccess {
    QString appHost;
    int liveId = 0;
    QString cookie;  // the "lumuss" login cookie
  };
  // Fills the store from the launch document's object, all but the manager's part, which is returned.
  ApiAccess readLaunchDocument(const QJsonObject& root);

  // --- Groups and students.
  // Rebuilds the groups from the seat answer's "groupList"; an empty array keeps the old groups.
  void initGroupList(const QJsonArray& groups);
  // Appends the user to every group with that id (a user can be listed twice).
  void updateGroupStudent(int groupId, const XUserInfo& user);
  // That student of that group, or a default record.
  XUserInfo findGroupStudent(int groupId, quint64 uid) const;
  QList<XGroupInfo> getGroupList() const { return groupList; }
  // The star name of seat index 0..5, else "".
  QString getGroupName(int index) const;
  int getGroupSmallStreamId(int groupId) const;
  void setUserState(quint64 uid, int state);
  bool getUserShelter(quint64 uid) const;
  void setUserShelter(quint64 uid, bool shelter);

  // --- Current user, lesson, teacher, RTC product.
  XUserInfo getCurUserInfo() const { return curUserInfo; }
  void setCurUserInfo(const XUserInfo& user) { curUserInfo = user; }
  void setCurUid(quint64 uid) { curUserInfo.uid = uid; }
  XLiveInfo getLiveInfo() const { return liveInfo; }
  QString getLiveIdString() const { return QString::number(liveInfo.liveId); }
  int getCurGroupId() const { return liveInfo.curGroupId; }
  void setCurGroupId(int groupId);
  QString getCourseWarePath() const { return liveInfo.courseWarePath; }
  XTeacherInfo getTeacherInfo() const { return teacherInfo; }
  XMediaSdkInfo getMediaSdkInfo() const { return mediaSdkInfo; }
  void setSubChannelKey(const QString& key) { mediaSdkInfo.subChannelKey = key; }

  // --- Courseware pages, speech, devices, launch switches.
  XFeConfig& getFeConfig() { return feConfig; }
  // The item of the question file's "data" array whose "examId" is examId; {} when there is none, the
  // file cannot be read, or examId is -1.
  QJsonObject getQuestionByExamId(int examId) const;
  XSsoundConfig getSsoundConfig() const { return ssoundConfig; }
  QJsonObject getExerciseBoard() const { return ui.value("exerciseBoard").toObject(); }
  QString getAudioId() const { return audioId; }
  QString getMicrophoneId() const { return microphoneId; }
  QString getCaremaName() const { return caremaName; }
  QString getCaremaId() const { return caremaId; }
  int getAudioValue() const { return audioValue; }
  int getMicrophoneValue() const { return microphoneValue; }
  QString getRecordPushUrl() const { return backPlay.recordPushUrl; }
  QString getRecordPushName() const { return backPlay.recordPushName; }
  int getIsDebug() const { return isDebug; }
  int getIsUploadPic() const { return isUploadPic; }
  // This program is a student's client.
  bool isTeacher() const { return false; }

  // --- Classroom state.
  void setIsMuteAll(bool bmute);
  bool getIsMuteAll() const { return isMuteAll; }
  void setTeacherAudioMute(bool mute) { teacherAudioMute = mute; }
  void setTeacherVideoMute(bool mute) { teacherVideoMute = mute; }
  bool getTeacherAudioMute() const { return teacherAudioMute; }
  bool getTeacherVideoMute() const { return teacherVideoMute; }
  int getCurMsgId() const { return curMsgId; }
  void setCurMsgId(int id) { curMsgId = id; }

  // --- Connect-mic state.
  XConnectMicInfo& getConnectMicInfo() { return connectMicInfo; }
  // connectMicId -1 keeps the current id.
  void setConnectMicState(int connectMicType, int connectMicId);
  void setConnectMicUser(const XUserInfo& peer, int peerGroupId);
  // Also becomes the RTC product's channel key and sub-channel key.
  void setConnectMicChannel(const QString& channelKey, const QString& channelName, const QString& subChannelKey);
  void resetConnectMicInfo();

  // --- The data folder and its parts; texts only, nothing is created.
  static QString appDataPath();  // ends in "/"
  static QString configFilePath();
  static QString tempPath();
  static QString crashPath();
  static QString fileResourcePath();  // no trailing "/"
  static QString handwritingPath();
  static QString logsPath();
  static QString cefCachePath();
  static QString lobbyCefCachePath();
  QString audioResourcePath() const;  // sounds beside the program

  // --- Registry values of the lesson under the program's key ("curPage" or "curMsgId" and the live id).
  // The lesson's last courseware page: 1 when none was stored, a stored value below 1, or no lesson.
  int getCurPage() const;
  // Without a lesson (live id below 1) nothing is written.
  void setCurPage(int page) const;
  // Forgets the lesson's page and message id.
  void clearPageRecord() const;
  // The RTC video profile: 40 when absent or 0.
  static int getVideoProfile();

  // --- Run-time values the classroom window and the media layer read and write directly.
  int windowHeight = 0;
  int windowWidth = 0;
  int dataStreamId = 0;  // RTC data stream of the in-band messages
  double videoTileHeight = 108.0;
  double videoTileWidth = 192.0;
  int scsQualityLevel = 1;  // last long-connection quality level
  int scsConnected = 0;     // 1 while the long connection is up
  // Read by the video-tile manager: 1 chooses the websocket evaluation client.
  int voiceType = 0;
  bool pushtype = true;  // kept from the launch document; read by nothing

 private:
  // Assigns to the current user when uid is the current user's (its avatar stays).
  void refreshCurrentUser(const XUserInfo& user);

  bool isMuteAll = true;
  XMediaSdkInfo mediaSdkInfo;
  XBackPlayInfo backPlay;
  XUserInfo curUserInfo;
  XTeacherInfo teacherInfo;
  XLiveInfo liveInfo;
  QList<XGroupInfo> groupList;
  XFeConfig feConfig;
  QString caremaId;
  QString caremaName;
  QString audioId;
  QString microphoneId;
  int audioValue = 0;
  int microphoneValue = 0;
  QStringList starConf;
  bool teacherAudioMute = false;
  bool teacherVideoMute = false;
  int isDebug = 0;
  int curMsgId = 0;
  QJsonObject ui;
  XSsoundConfig ssoundConfig;
  int isUploadPic = 0;
  XConnectMicInfo connectMicInfo;
};
