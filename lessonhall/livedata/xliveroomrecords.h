#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The records the live-room data store hands out: one user, one group, the lesson, the teacher, the RTC
// product, the courseware page paths, the speech settings, the recording push and the connect-mic state.

// One user: the current user, a group's student or the connect-mic peer.
struct XUserInfo {
  quint64 uid = 0;
  int uidHashCode = 0;  // as the launch document gives it (current user only)
  QString userName;
  QString avatar;    // picture URL (current user only)
  QString starName;  // star name of the user's seat
  int beanNum = 0;
  int onlineStatus = 2;
  int pos = -1;  // seat in the group; -1 none
  bool shelter = false;  // the user's video is covered
  int cameraStatus = 1;
  int micStatus = 0;

  XUserInfo() = default;
  XUserInfo(const XUserInfo& other) = default;
  // Copies every field but the avatar, which the target keeps: group data carries no avatar, so the
  // current user's picture from the launch document survives every refresh from it.
  XUserInfo& operator=(const XUserInfo& other);
};

struct XGroupInfo {
  uint groupId = 0;
  int smallStreamId = 0;
  QString groupName;
  uint totalNum = 0;
  uint onlineNum = 0;
  QList<XUserInfo> students;
};

// The lesson.
struct XLiveInfo {
  int liveId = 5318;
  int curGroupId = 0;
  int smallStreamId = 0;  // also the name of the RTC sub-channel, in decimal
  QString unitName;
  int beginTime = 0;
  int allTime = 0;
  int diffTime = 0;
  QString courseWarePath;
  QString courseWareUrl;
  QJsonArray videoList;
  QJsonArray audio;
  qint64 timeStamp = 0;
  int courseId = 0;
  int productId = 0;
  int unitId = 0;
  int noticeTimeInterval = 10;
  int cMRTime = 0;  // period of the connect-mic state check, in seconds
};

struct XTeacherInfo {
  QString teacherName;
  qint64 teacherUid = 0;
};

// The RTC product to create. With duplexMode the media layer also joins the sub-channel named by the
// lesson's smallStreamId, with subChannelKey.
struct XMediaSdkInfo {
  // The application id used until the launch document names one (a build setting).
  static QString defaultAppId();

  int sdkType = 1;  // 1 Agora, 2 ZEGO
  QString appId = defaultAppId();
  QString token;
  QString channelKey;
  QString subChannelKey;
  bool duplexMode = true;
};

// Paths and URLs of the courseware pages.
struct XFeConfig {
  QString boardUrl;
  QString classPetUrl;
  QString iframePath;
  QString templatePath;
  QString pptPath;
  QString questionPath;
  QString speakStage;
};

struct XSsoundConfig {
  bool ssoundIsOnline = false;
  QString ssoundServerAPI;
};

struct XBackPlayInfo {
  QString recordPushName;
  QString recordPushUrl;
};

// The connect-mic link. connectMicType: 0 none; 1 the named student is on stage and kept as peer; 2 the
// classroom hands the named student to the video tiles and no peer is kept.
struct XConnectMicInfo {
  XConnectMicInfo();

  int connectMicType = 0;
  int connectMicId = 0;
  QString channelName;
  QString channelKey;
  QString subChannelKey;
  XUserInfo peer;
  int peerGroupId = 0;
};
