// The launch document's object, read into the store: everything about the lesson but what goes to
// the classroom API manager, which is returned. Kept apart from the hand-over so that it can be read alone
// (the fuzz target does).
#include "jsonreading.h"
#include "xglobaldata.h"

#include <QJsonObject>
#include <QVariantMap>

namespace {

// Six fallback star names, built once on first use.
const QStringList& defaultStarNames() {
  static const QStringList names = {QStringLiteral("金星"), QStringLiteral("木星"), QStringLiteral("水星"),
                                    QStringLiteral("火星"), QStringLiteral("土星"), QStringLiteral("月亮")};
  return names;
}

}  // namespace

XGlobalData::ApiAccess XGlobalData::readLaunchDocument(const QJsonObject& root) {
  // A missing key, or a value that isn't an object, gives an empty object, so every field read
  // from it falls to 0 or empty text.
  const QJsonObject live = root.value("liveInfo").toObject();
  const QJsonObject sdk = root.value("sdk").toObject();
  const QJsonObject user = root.value("curUserInfo").toObject();
  const QJsonObject teacher = root.value("teacherInfo").toObject();
  const QJsonObject courseWare = root.value("courseWare").toObject();
  const QJsonObject device = root.value("device").toObject();
  const QJsonObject fe = root.value("fe").toObject();
  const QJsonObject record = root.value("backPlay").toObject();
  const QJsonObject groupInfo = root.value("groupInfo").toObject();

  ApiAccess access;
  access.appHost = livejson::variantText(root.value("apphost"));
  // The same liveId is also read into liveInfo below.
  access.liveId = livejson::variantInt(live.value("liveId"));
  access.cookie = livejson::variantText(root.value("lumuss"));

  // An absent key keeps isDebug's earlier value. A present key that isn't a whole JSON number sets
  // it to 0.
  if (root.contains("isDebug")) isDebug = livejson::jsonInt(root.value("isDebug"));
  mediaSdkInfo.sdkType = livejson::variantInt(sdk.value("sdkType"));
  isUploadPic = livejson::jsonInt(root.value("isUploadPic"));
  mediaSdkInfo.appId = livejson::variantText(sdk.value("appId"));
  mediaSdkInfo.token = livejson::variantText(sdk.value("token"));
  mediaSdkInfo.channelKey = livejson::variantText(sdk.value("channelKey"));
  mediaSdkInfo.subChannelKey = livejson::variantText(sdk.value("subChannelKey"));
  // Only a nonzero whole JSON number turns duplex on; the text "1" does not.
  mediaSdkInfo.duplexMode = livejson::jsonInt(sdk.value("duplexMode")) != 0;

  // A negative uid, or one above 4294967295, reads as 0.
  curUserInfo.uid = livejson::variantUInt(user.value("userUid"));
  // QJsonValue::toString gives empty text for numbers, whereas variantText would write them out.
  curUserInfo.avatar = user.value("curUserAvatar").toString();
  curUserInfo.uidHashCode = livejson::jsonInt(user.value("uidHashCode"));
  curUserInfo.userName = user.value("userName").toString();

  teacherInfo.teacherName = livejson::variantText(teacher.value("teacherName"));
  teacherInfo.teacherUid = livejson::variantInt64(teacher.value("teacherUid"));

  liveInfo.unitName = livejson::variantText(live.value("unitName"));
  liveInfo.allTime = livejson::variantInt(live.value("allTime"));
  liveInfo.beginTime = livejson::variantInt(live.value("beginTime"));
  liveInfo.diffTime = livejson::variantInt(live.value("diffTime"));
  liveInfo.timeStamp = livejson::variantInt64(live.value("timeStamp"));
  liveInfo.liveId = livejson::variantInt(live.value("liveId"));
  liveInfo.smallStreamId = livejson::jsonInt(live.value("smallStreamId"));
  liveInfo.courseId = livejson::jsonInt(live.value("courseId"));
  liveInfo.productId = livejson::jsonInt(live.value("productId"));
  liveInfo.unitId = livejson::jsonInt(live.value("unitId"));
  liveInfo.cMRTime = livejson::jsonInt(live.value("cMRTime"));
  // Zero or a missing value leaves the earlier interval in place.
  if (const int interval = livejson::jsonInt(live.value("noticeTimeInterval"))) liveInfo.noticeTimeInterval = interval;
  liveInfo.courseWarePath = livejson::variantText(courseWare.value("path"));
  liveInfo.courseWareUrl = courseWare.value("url").toString();
  // Appends rather than replaces, so reading a second document adds to the lists. Entries that
  // aren't objects become empty objects.
  for (const QJsonValue& item : root.value("videoList").toArray()) liveInfo.videoList.append(item.toObject());
  for (const QJsonValue& item : root.value("audio").toArray()) liveInfo.audio.append(item.toObject());
  if (live.contains("curGroupId")) liveInfo.curGroupId = livejson::jsonInt(live.value("curGroupId"));

  audioId = livejson::variantText(device.value("AudioId"));
  audioValue = livejson::variantInt(device.value("AudioValue"));
  microphoneId = livejson::variantText(device.value("MicrophoneId"));
  microphoneValue = livejson::variantInt(device.value("MicrophoneValue"));
  caremaName = livejson::variantText(device.value("CaremaName"));
  // Removes every occurrence of the prefix, not only a leading one.
  caremaId = livejson::variantText(device.value("CaremaId")).remove(QStringLiteral("@device:pnp:"), Qt::CaseSensitive);

  // Keys match by containment, in ascending key order: the last matching key wins.
  const QVariantMap roomConfig = root.value("roomConfig").toObject().toVariantMap();
  // Example: with "a_pushtype": 0 and "pushtype": 1, both keys match, and "pushtype" sorts later,
  // so pushtype ends true.
  for (auto it = roomConfig.constBegin(); it != roomConfig.constEnd(); ++it) {
    if (it.key().contains(QLatin1String("pushtype"))) pushtype = livejson::variantInt(it.value()) == 1;
    if (it.key().contains(QLatin1String("voiceType"))) voiceType = livejson::variantInt(it.value());
  }

  feConfig.boardUrl = fe.value("boardUrl").toString();
  feConfig.speakStage = fe.value("speakStage").toString();
  feConfig.classPetUrl = fe.value("classPetUrl").toString();
  feConfig.iframePath = fe.value("iframePath").toString();
  feConfig.templatePath = fe.value("templatePath").toString();
  feConfig.questionPath = fe.value("questionPath").toString();
  feConfig.pptPath = fe.value("pptPath").toString();

  // Anything but a JSON boolean reads as false.
  ssoundConfig.ssoundIsOnline = root.value("ssoundIsOnline").toBool();
  ssoundConfig.ssoundServerAPI = root.value("ssoundServerAPI").toString();

  backPlay.recordPushUrl = record.value("recordPushUrl").toString();
  backPlay.recordPushName = record.value("recordPushName").toString();

  // Entries that aren't strings are kept as empty names.
  for (const QJsonValue& name : groupInfo.value("starConf").toArray()) starConf.append(name.toString());
  // With fewer than six names in all, the defaults replace the whole list; five configured names,
  // for instance, are all dropped.
  if (starConf.size() < 6) starConf = defaultStarNames();

  ui = root.value("ui").toObject();
  // Host, lesson id and cookie go back to the caller, which hands them to the API manager.
  return access;
}
