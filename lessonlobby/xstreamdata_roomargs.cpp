// The launch document: everything the classroom learns about the lesson, written just before it starts.
#include "comfunction.h"
#include "crashreporter.h"
#include "device/devicesetting.h"
#include "device/lumlivestreamsettings.h"
#include "jsonreading.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "platform/secretmask.h"
#include "xstreamdata.h"
#include "platform/outsidejson.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Sent as the document's "version" and passed to the crash report address; kVersionCode goes out
// as "versionCode".
const char kVersion[] = "27_2.0.6_34";
const int kVersionCode = 34;

// Every listed toolbar control and the exercise board are marked shown, with the toolbar kept in
// this order.
QJsonObject uiDescription() {
  QJsonArray toolbar;
  for (const char* name : {"btnSelect", "btnPen", "btnLaserPen", "btnClean", "btnInput", "btnVideo", "btnUpstage",
                           "lineDivision", "btnForbidSpeek", "btnBean"}) {
    toolbar.append(QJsonObject{{"objectName", name}, {"isHidden", false}});
  }
  return QJsonObject{{"toolbar", toolbar}, {"exerciseBoard", QJsonObject{{"isHidden", false}}}};
}

// The RTC keys: an "appId" of "2.4.0.5:<id>" names the id, with the answer's "token"; any other is taken
// whole, with the answer's "appSign".
QJsonObject sdkSettings(const QJsonObject& live) {
  const QString appIdText = livejson::variantText(live.value("appId"));
  const std::vector<QString> parts = ComFunction::splitString(appIdText, ':', true);
  // sdkType comes from the answer's "sdkMode"; duplexMode is always 1.
  QJsonObject sdk{{"sdkType", live.value("sdkMode").toInt()},
                  {"duplexMode", 1},
                  {"channelKey", live.value("channelKey").toString()},
                  {"subChannelKey", live.value("subChannelKey").toString()}};
  if (parts.size() >= 2 && parts[0] == QLatin1String("2.4.0.5")) {
    sdk["appId"] = parts[1];
    sdk["token"] = livejson::variantText(live.value("token"));
  } else {
    sdk["appId"] = appIdText;
    sdk["token"] = livejson::variantText(live.value("appSign"));
  }
  return sdk;
}

// The device settings are read at the moment the document is built.
QJsonObject deviceChoices() {
  LumLiveStreamSettings* settings = LumLiveStreamSettings::instance();
  return QJsonObject{{"AudioId", settings->audioId()},
                     {"AudioValue", settings->audioValue()},
                     {"MicrophoneId", settings->microphoneId()},
                     {"MicrophoneValue", settings->microphoneValue()},
                     {"CaremaId", settings->cameraId()},
                     {"CaremaName", DeviceSetting::instance()->cameraName()}};
}

// The report address takes the phone and kVersion as wide strings, and the result is converted
// back to QString.
QString crashUploadUrl(const QString& studentPhone) {
  return QString::fromStdWString(
      CrashReporter::errorReportUrl(studentPhone.toStdWString(), QString::fromLatin1(kVersion).toStdWString()));
}

}  // namespace

// Builds the document anew on each call from the stored live-info text, so it reflects the last
// setLiveInfo; members missing from the answer give 0 or empty text.
QString xStreamData::getRoomArgs() {
  const QJsonObject live = platform::readOutsideJson(m_liveInfoText.toUtf8()).object();
  const QJsonArray entries = live.value("downAddress").toObject().value("courseWare").toArray();
  const QJsonObject win = live.value("routerCon").toObject().value("win").toObject();
  const QJsonObject backPlay = live.value("backPlay").toObject();

  // Stored as a side effect, so courseId() reads 0 until this has run.
  m_courseId = live.value("courseId").toInt();
  // timeStamp is the launcher's clock in seconds at build time; curGroupId is read from
  // "curGroupNum".
  const QJsonObject liveInfo{{"liveId", m_liveId},
                             {"allTime", live.value("allTime").toInt()},
                             {"diffTime", live.value("diffTime").toInt()},
                             {"beginTime", live.value("beginTime").toInt()},
                             {"unitName", live.value("unitName").toString()},
                             {"timeStamp", QDateTime::currentSecsSinceEpoch()},
                             {"curGroupId", live.value("curGroupNum").toInt()},
                             {"smallStreamId", live.value("smallStreamId").toInt()},
                             {"courseId", m_courseId},
                             {"productId", live.value("productId").toInt()},
                             {"unitId", live.value("unitId").toInt()},
                             {"noticeTimeInterval", live.value("noticeTimeInterval").toInt()},
                             {"cMRTime", livejson::variantInt(live.value("cMRTime"))}};

  QJsonObject fe{{"boardUrl", m_apphost + win.value("board").toString() + QString("?liveId=%1").arg(m_liveId)},
                 {"speakStage", m_apphost + win.value("speakStage").toString() + QString("?liveId=%1").arg(m_liveId)},
                 {"classPetUrl", m_apphost + win.value("classPet").toString() + "?role=0"}};

  // The courseware walk, in the answer's order. Entries the store refuses (no URL, unusable cache names)
  // are skipped here as well. The classroom page of a type-5 item needs the query of the type-1 item with
  // a playing URL; it is put together after the walk, so the answer's order does not matter.
  QJsonObject courseWare;
  // Holds the query of the last type-1 item with a playing URL; it stays empty when there is none.
  QString classroomQuery;
  QString pendingRoomFolder;  // set while the last "pptPath" came from a type-5 item
  for (const QJsonValue& value : entries) {
    const QJsonObject entry = value.toObject();
    CourseWareItem item;
    // No reason is asked for, so refused entries drop out silently here, unlike in setLiveInfo.
    if (!courseware::itemFromEntry(entry, m_coursewareRoot, &item, nullptr)) continue;
    const QString content = item.contentFolder();
    switch (item.fileType) {
      case 1: {
        const QString playing = entry.value("playingUrl").toString();
        // playingUrl is base64 in the answer; the decoded address goes into courseWare and,
        // percent-encoded, into the classroom query.
        const QString playingUrl = QString::fromUtf8(QByteArray::fromBase64(playing.toUtf8()));
        if (!playing.isEmpty()) {
          classroomQuery = "classroom.html?userRole=3&coursewareUrl=" +
                           QString::fromLatin1(QUrl::toPercentEncoding(playingUrl)) +
                           "&localCoursewareUrl=file:///" + content + "&lessonId=6";
        } else {
          // A type-1 item without a playing URL takes pptPath and clears pendingRoomFolder, so it
          // overrides a type-5 item met earlier; a type-5 item met later wins again.
          fe["pptPath"] = findFile(content, "index.html");
          pendingRoomFolder.clear();
        }
        // courseWare keeps only the last type-1 item's address and folder.
        courseWare["url"] = playingUrl;
        courseWare["path"] = content;
        courseWare["type"] = 1;
        break;
      }
      case 2:
        fe["questionPath"] = findFile(content, "config.json");
        break;
      case 3:
        fe["templatePath"] = findFile(content, "index.html");
        break;
      case 4:
        // "?role=0" is added even when no index.html is found, which leaves only the query.
        fe["iframePath"] = findFile(content, "index.html") + "?role=0";
        break;
      case 5:
        // pptPath gets the bare folder now and the query after the walk.
        pendingRoomFolder = content;
        fe["pptPath"] = content;
        break;
      default:
        break;
    }
  }
  // Without any type-1 playing URL the query is empty, so pptPath stays the bare folder.
  if (!pendingRoomFolder.isEmpty()) fe["pptPath"] = pendingRoomFolder + classroomQuery;

  // groupCount and peersNumber are fixed at 15 and 6. ssoundServerAPI falls back to the built-in
  // default only when the member is absent, and lumuss is the login cookie of that name from the
  // network manager.
  QJsonObject root{
      {"ui", uiDescription()},
      {"roomConfig", live.value("roomConfig").toObject()},
      {"groupInfo",
       QJsonObject{{"groupCount", 15}, {"peersNumber", 6}, {"starConf", live.value("starConf").toArray()}}},
      {"sdk", sdkSettings(live)},
      {"skin", QJsonObject{{"skinList", QJsonArray{QJsonObject{{"name", "young"},
                                                               {"url", QStringLiteral(LUM_SKIN_PLACEHOLDER_URL)}}}},
                           {"currentSkin", "young"}}},
      {"courseWare", courseWare},
      {"videoList", live.value("downAddress").toObject().value("video").toArray()},
      {"liveInfo", liveInfo},
      {"teacherInfo", QJsonObject{{"teacherName", livejson::variantText(live.value("teacherName"))},
                                  {"teacherUid", live.value("teacherUid").toVariant().toLongLong()}}},
      {"curUserInfo", QJsonObject{{"userUid", m_uid},
                                  {"userPhone", m_studentPhone},
                                  {"curUserAvatar", m_avatar},
                                  {"userName", m_nickName},
                                  {"uidHashCode", live.value("uidPair").toObject().value("hashCode").toInt()}}},
      {"device", deviceChoices()},
      {"fe", fe},
      {"ssoundIsOnline", true},
      {"ssoundServerAPI", live.contains("ssoundServerAPI") ? live.value("ssoundServerAPI").toString()
                                                           : QStringLiteral(LUM_DEFAULT_SSOUND_SERVER_API)},
      {"backPlay", QJsonObject{{"recordPushName", backPlay.value("recordPushName").toString()},
                               {"recordPushUrl", backPlay.value("recordPushUrl").toString()}}},
      {"faceSdk", QJsonObject{{"isOpen", 1}, {"faceSdkMode", live.value("faceSdkMode").toInt()}}},
      {"apphost", m_apphost},
      {"version", kVersion},
      {"versionCode", kVersionCode},
      {"lumuss", LUMLiveNetMgr::instance()->getCookies().value("lumuss")},
      {"crashUploadUrl", crashUploadUrl(m_studentPhone)},
      {"isUploadPic", live.value("isUploadPic").toInt()},
  };
  // isDebug appears only when the answer has it.
  if (live.contains("isDebug")) root["isDebug"] = livejson::variantInt(live.value("isDebug"));

  // Masking applies only to the logged copy; the returned text keeps the cookie and keys for the
  // classroom.
  const QString text = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
  // The document carries the login cookie and the RTC keys: the log gets them masked.
  LUM_LOG_INFO("xStreamData", "getRoomArgs", __LINE__)
      << "args = " + QString::fromStdString(platform::maskSecretsInText(text.toStdString()));
  return text;
}

// Searches one level deep only, in entryInfoList order, skipping symbolic links at both levels:
// with folder/a/index.html it returns that path, but folder/a/b/index.html is never found. A match
// in a sub-folder listed earlier wins over one directly in folder.
QString xStreamData::findFile(const QString& folder, const QString& fileName) {
  const QDir dir(folder);
  // An empty folder is refused outright, since QDir("") would mean the current directory.
  if (folder.isEmpty() || !dir.exists()) return QString();
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      // Inside a sub-folder only files count, so a deeper folder named fileName is never returned.
      const QFileInfoList files = QDir(entry.absoluteFilePath()).entryInfoList(QDir::Files | QDir::NoSymLinks);
      for (const QFileInfo& file : files) {
        if (file.fileName() == fileName) return file.absoluteFilePath();
      }
    } else if (entry.fileName() == fileName) {
      return entry.absoluteFilePath();
    }
  }
  return QString();
}
