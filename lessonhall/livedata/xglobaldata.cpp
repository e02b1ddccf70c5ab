/*
 * Implements the store around one instance made under double-checked locking. Group calls scan
 * groupList by group id and uid, and any student record carrying the current user's uid is copied
 * into curUserInfo through refreshCurrentUser. The connect-mic setters mirror the channel keys
 * into the RTC product's record, so that resetConnectMicInfo can restore them. Folder paths are
 * built on the shared data folder, and per-lesson values live under one registry key.
 */
#include "xglobaldata.h"

#include "jsonreading.h"
#include "logline.h"
#include "platform/datafolder.h"
#include "platform/registry.h"
#include "platform/outsidejson.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

#include <atomic>
#include <mutex>

namespace {

// The pointer is stored with release and read with acquire, so a caller that sees it also sees a
// finished object; nothing here deletes it.
std::atomic<XGlobalData*> store{nullptr};
std::mutex globalDataCreation;

const char kProgramKey[] = "HKEY_CURRENT_USER\\Software\\Lumora\\dtclass";

// A student record from one element of a group's "groupstudentsList", starting from what the previous
// refresh knew of that student.
XUserInfo studentFrom(const QJsonObject& item, XUserInfo student) {
  // Fields not set below, such as shelter, starName and uidHashCode, keep the previous record's
  // values. The name falls back to the phone number when studentName is missing or empty.
  student.userName = livejson::variantText(item.value("studentName"));
  if (student.userName.isEmpty()) student.userName = livejson::variantText(item.value("studentPhone"));
  student.uid = livejson::variantUInt(item.value("studentUid"));
  student.pos = livejson::jsonInt(item.value("pos"));
  student.onlineStatus = static_cast<int>(livejson::variantUInt(item.value("onlineStatus")));
  student.cameraStatus = livejson::jsonInt(item.value("cameraStatus"));
  student.micStatus = livejson::jsonInt(item.value("micStatus"));
  student.beanNum = livejson::jsonInt(item.value("studentBean"));
  return student;
}

}  // namespace

// Copies these ten fields one by one; any other member of XUserInfo keeps the value it already had
// in the record being assigned to.
XUserInfo& XUserInfo::operator=(const XUserInfo& other) {
  uid = other.uid;
  uidHashCode = other.uidHashCode;
  userName = other.userName;
  starName = other.starName;
  beanNum = other.beanNum;
  onlineStatus = other.onlineStatus;
  pos = other.pos;
  shelter = other.shelter;
  cameraStatus = other.cameraStatus;
  micStatus = other.micStatus;
  return *this;
}

QString XMediaSdkInfo::defaultAppId() { return QStringLiteral(LUM_DEFAULT_RTC_APP_ID); }

// These defaults hold only for a fresh record: resetConnectMicInfo assigns a plain default
// XUserInfo to peer instead.
XConnectMicInfo::XConnectMicInfo() {
  peer.onlineStatus = 1;
  peer.pos = 0;
  peer.micStatus = 1;
}

XGlobalData* XGlobalData::instance() {
  // After the first creation, every call returns here without taking the lock. The second check,
  // under the lock, keeps two first callers from each making a store.
  if (XGlobalData* existing = store.load(std::memory_order_acquire)) return existing;
  std::lock_guard<std::mutex> lock(globalDataCreation);
  if (!store.load(std::memory_order_relaxed)) store.store(new XGlobalData, std::memory_order_release);
  return store.load(std::memory_order_relaxed);
}

// --- Groups and students.

void XGlobalData::initGroupList(const QJsonArray& groups) {
  if (groups.isEmpty()) return;
  // The new list is built aside and assigned at the end, so findGroupStudent below still searches
  // the old groups and a returning student's earlier values carry over.
  QList<XGroupInfo> rebuilt;
  for (const QJsonValue& element : groups) {
    const QJsonObject item = element.toObject();
    XGroupInfo group;
    group.groupId = livejson::variantUInt(item.value("groupId"));
    group.smallStreamId = livejson::jsonInt(item.value("smallStreamId"));
    group.totalNum = livejson::variantUInt(item.value("totalNum"));
    group.onlineNum = livejson::variantUInt(item.value("onlineNum"));
    group.groupName = livejson::variantText(item.value("groupName"));
    for (const QJsonValue& studentElement : item.value("groupstudentsList").toArray()) {
      const QJsonObject studentItem = studentElement.toObject();
      const quint64 uid = livejson::variantUInt(studentItem.value("studentUid"));
      // The old record is looked up under the new group's id, so a student who moved to another
      // group starts from a default record.
      const XUserInfo student = studentFrom(studentItem, findGroupStudent(static_cast<int>(group.groupId), uid));
      refreshCurrentUser(student);
      group.students.append(student);
    }
    rebuilt.append(group);
  }
  groupList = rebuilt;
}

void XGlobalData::updateGroupStudent(int groupId, const XUserInfo& user) {
  for (XGroupInfo& group : groupList) {
    // There is no break: every group with that id gets the user, and a uid already listed there is
    // appended again.
    if (group.groupId != static_cast<uint>(groupId)) continue;
    group.students.append(user);
    refreshCurrentUser(user);
  }
}

XUserInfo XGlobalData::findGroupStudent(int groupId, quint64 uid) const {
  for (const XGroupInfo& group : groupList) {
    if (group.groupId != static_cast<uint>(groupId)) continue;
    for (const XUserInfo& student : group.students) {
      if (student.uid == uid) return student;
    }
  }
  return XUserInfo();
}

QString XGlobalData::getGroupName(int index) const {
  // Both bounds apply: with three star names, index 4 gives "", and index 6 gives "" however many
  // names there are.
  if (index < 0 || index > 5 || index >= starConf.size()) return QString();
  return starConf.at(index);
}

int XGlobalData::getGroupSmallStreamId(int groupId) const {
  for (const XGroupInfo& group : groupList) {
    if (group.groupId == static_cast<uint>(groupId)) return group.smallStreamId;
  }
  return 0;
}

void XGlobalData::setUserState(quint64 uid, int state) {
  LUM_LOG_INFO("XGlobalData", "setUserState", __LINE__) << "uid: " << uid << "state: " << state;
  for (XGroupInfo& group : groupList) {
    for (XUserInfo& student : group.students) {
      // The break leaves only the inner loop. In each group, the first listing of uid whose state
      // differs is changed, and listings already in that state are passed over.
      if (student.uid == uid && student.onlineStatus != state) {
        student.onlineStatus = state;
        break;
      }
    }
  }
}

bool XGlobalData::getUserShelter(quint64 uid) const {
  // The connect-mic peer is checked first only while connectMicType is 1; a uid found nowhere
  // counts as sheltered.
  if (connectMicInfo.connectMicType == 1 && connectMicInfo.peer.uid == uid) return connectMicInfo.peer.shelter;
  for (const XGroupInfo& group : groupList) {
    for (const XUserInfo& student : group.students) {
      if (student.uid == uid) return student.shelter;
    }
  }
  return true;
}

void XGlobalData::setUserShelter(quint64 uid, bool shelter) {
  // The peer and every listing of uid in every group are set alike.
  if (connectMicInfo.connectMicType == 1 && connectMicInfo.peer.uid == uid) connectMicInfo.peer.shelter = shelter;
  for (XGroupInfo& group : groupList) {
    for (XUserInfo& student : group.students) {
      if (student.uid == uid) student.shelter = shelter;
    }
  }
}

void XGlobalData::refreshCurrentUser(const XUserInfo& user) {
  if (user.uid == curUserInfo.uid) curUserInfo = user;
}

// --- Lesson and classroom state.

void XGlobalData::setCurGroupId(int groupId) {
  liveInfo.curGroupId = groupId;
  LUM_LOG_INFO("XGlobalData", "setCurGroupId", __LINE__) << "curGroupId: " << groupId;
}

void XGlobalData::setIsMuteAll(bool bmute) {
  isMuteAll = bmute;
  LUM_LOG_INFO("XGlobalData", "setIsMuteAll", __LINE__) << "bmute: " << bmute;
}

QJsonObject XGlobalData::getQuestionByExamId(int examId) const {
  QFile file(feConfig.questionPath);
  if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
  const QByteArray text = file.readAll();
  // This check comes after the file has been opened and read, so examId -1 still reads the whole
  // file before returning {}.
  if (examId == -1) return QJsonObject();
  const QJsonArray items = platform::readOutsideJson(text).object().value("data").toArray();
  for (const QJsonValue& element : items) {
    if (!element.isObject()) continue;
    const QJsonValue id = element.toObject().value("examId");
    // Only a JSON number matches: examId 7 finds "examId": 7 but not "examId": "7".
    if (id.isDouble() && id.toDouble() == examId) {
      LUM_LOG_DEBUG("XGlobalData", "getQuestionByExamId", __LINE__)
          << QString::fromUtf8(QJsonDocument(element.toObject()).toJson(QJsonDocument::Compact));
      return element.toObject();
    }
  }
  return QJsonObject();
}

// --- Connect-mic state.

void XGlobalData::setConnectMicState(int connectMicType, int connectMicId) {
  connectMicInfo.connectMicType = connectMicType;
  if (connectMicId != -1) connectMicInfo.connectMicId = connectMicId;
}

void XGlobalData::setConnectMicUser(const XUserInfo& peer, int peerGroupId) {
  connectMicInfo.peer = peer;
  connectMicInfo.peerGroupId = peerGroupId;
}

void XGlobalData::setConnectMicChannel(const QString& channelKey, const QString& channelName,
                                       const QString& subChannelKey) {
  connectMicInfo.channelKey = channelKey;
  connectMicInfo.channelName = channelName;
  connectMicInfo.subChannelKey = subChannelKey;
  // resetConnectMicInfo restores the connect-mic keys from these copies.
  mediaSdkInfo.channelKey = channelKey;
  mediaSdkInfo.subChannelKey = subChannelKey;
}

void XGlobalData::resetConnectMicInfo() {
  connectMicInfo.connectMicType = 0;
  connectMicInfo.peer = XUserInfo();
  connectMicInfo.channelKey = mediaSdkInfo.channelKey;
  connectMicInfo.subChannelKey = mediaSdkInfo.subChannelKey;
  // The channel name is the lesson's small stream id in decimal: 1234 gives "1234".
  connectMicInfo.channelName = QString::number(liveInfo.smallStreamId);
}

// --- The data folder.

QString XGlobalData::appDataPath() { return platform::sharedDataFolder(); }
// appDataPath ends in "/", so each name is appended without a separator.
QString XGlobalData::configFilePath() { return appDataPath() + "config.ini"; }
QString XGlobalData::tempPath() { return appDataPath() + "temp/"; }
QString XGlobalData::crashPath() { return appDataPath() + "crash/"; }
QString XGlobalData::fileResourcePath() { return appDataPath() + "fileResource"; }
QString XGlobalData::handwritingPath() { return appDataPath() + "handwriting/"; }
QString XGlobalData::logsPath() { return appDataPath() + "logs/"; }
// The browser's cache folders keep the doubled slash they have always had: caches made before stay in use.
QString XGlobalData::cefCachePath() { return appDataPath() + "/CefCache/LessonHall"; }
QString XGlobalData::lobbyCefCachePath() { return appDataPath() + "/CefCache/LessonLobby"; }

QString XGlobalData::audioResourcePath() const {
  return QCoreApplication::applicationDirPath() + "/resources/audio";
}

// --- Registry values.

int XGlobalData::getCurPage() const {
  if (liveInfo.liveId < 1) return 1;
  // For live id 57 the value name is "curPage57"; an absent value reads as 1.
  const int page = platform::openRegistryKey(kProgramKey)->value("curPage" + getLiveIdString(), 1).toInt();
  return page < 1 ? 1 : page;
}

void XGlobalData::setCurPage(int page) const {
  if (liveInfo.liveId < 1) return;
  platform::openRegistryKey(kProgramKey)->setValue("curPage" + getLiveIdString(), page);
}

void XGlobalData::clearPageRecord() const {
  auto key = platform::openRegistryKey(kProgramKey);
  // Unlike the page calls, this has no live-id check: with live id 0 it removes "curPage0" and
  // "curMsgId0".
  key->remove("curPage" + getLiveIdString());
  key->remove("curMsgId" + getLiveIdString());
}

int XGlobalData::getVideoProfile() {
  const int profile = platform::openRegistryKey(kProgramKey)->value("videoProfile", 0).toInt();
  return profile == 0 ? 40 : profile;
}
