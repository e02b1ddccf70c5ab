// The lesson-list window's page side: the slots the page calls and the page events they answer with.
#include "dtshellclasslistdlg.h"
#include "platform/maskedtext.h"

#include "classlistpagebridge.h"
#include "outsideobject.h"

#include "comfunction.h"
#include "device/devicesetting.h"
#include "device/lumlivestreamsettings.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "xstreamdata.h"

#include <platform/process.h>
#include <platform/secretmask.h>
#include <platform/startmarks.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QUrl>

#define CLASSLIST_LOG LUM_LOG_INFO("DTShellClassListDlg", __func__, __LINE__)
#define CLASSLIST_WARN LUM_LOG_WARNING("DTShellClassListDlg", __func__, __LINE__)
#define CLASSLIST_CRITICAL LUM_LOG_CRITICAL("DTShellClassListDlg", __func__, __LINE__)

bool DTShellClassListDlg::isTopButtonTarget(const QByteArray& name) {
  // The title buttons' names among them: onClose and onMini are page slots too.
  return ClassListPageBridge::isArgumentlessPageSlot(name);
}

// The slot name is the list's first entry. Only names the bridge counts as argumentless page slots
// are invoked, and they are queued, so they run after this handler returns. m_triggerLock drops
// every further click until resetTriggerLock runs.
void DTShellClassListDlg::onTopBtnClicked(QVariantList list) {
  if (m_triggerLock) return;
  m_triggerLock = true;
  const QByteArray name = list.value(0).toString().toUtf8();
  if (isTopButtonTarget(name)) {
    QMetaObject::invokeMethod(this, name.constData(), Qt::QueuedConnection);
  } else {
    CLASSLIST_WARN << "refused: the page may not call" << QString::fromUtf8(name);
  }
  // This is queued after the slot call, so the lock is freed only after that slot has run. A
  // refused name frees it as well.
  QMetaObject::invokeMethod(this, "resetTriggerLock", Qt::QueuedConnection);
}

void DTShellClassListDlg::resetTriggerLock() { m_triggerLock = false; }

void DTShellClassListDlg::onMediaPlayerStop(QVariantList var) {
  Q_UNUSED(var);
  sendPageEvent(QStringLiteral("jsAudioEnd"), QVariantMap());
}

void DTShellClassListDlg::onCameraError(QVariantList var) {
  Q_UNUSED(var);
  // The page hears this as a jsGlobalError with an empty message.
  errorCallback(QStringLiteral("cameraError"), 1000003, QString());
}

void DTShellClassListDlg::onLocalVideoFrame(QVariantList var) {
  // The frame is passed on as text taken from the first entry.
  sendPageEvent(QStringLiteral("jsLocalVideoFrame"), {{QStringLiteral("frame"), var.value(0).toString()}});
}

// Fills each saved setting that is still empty, or still 0 for a volume, from the device's current
// choice. It then applies every saved setting back to the device, so a choice saved earlier wins
// over the device's default. A saved volume of 0 counts as unset, so it is replaced by the
// device's volume on each call.
void DTShellClassListDlg::iniDevice() {
  DeviceSetting* device = DeviceSetting::instance();
  LumLiveStreamSettings* settings = LumLiveStreamSettings::instance();
  device->initDevices();
  if (settings->cameraId().isEmpty()) settings->setCameraId(device->cameraId());
  if (settings->audioId().isEmpty()) settings->setAudioId(device->speakerId());
  if (settings->microphoneId().isEmpty()) settings->setMicrophoneId(device->microphoneId());
  if (settings->audioValue() == 0) settings->setAudioValue(device->speakerVolume().toInt());
  if (settings->microphoneValue() == 0) settings->setMicrophoneValue(device->microphoneVolume().toInt());
  device->setCamera(settings->cameraId());
  device->setMicrophone(settings->microphoneId());
  device->setSpeaker(settings->audioId());
  // Volumes are saved as integers, but the device takes them as text.
  device->setSpeakerVolume(QString::number(settings->audioValue()));
  device->setMicrophoneVolume(QString::number(settings->microphoneValue()));
}

void DTShellClassListDlg::onClassTestWebTimeout(QVariantList varlist) {
  CLASSLIST_LOG << "onClassTestWebTimeout data = " << varlist.value(0).toString();
}

void DTShellClassListDlg::onDeviceVolume(QVariantList var) {
  // The first entry is read as unsigned and sent as text, so a non-number entry reaches the page
  // as "0".
  sendPageEvent(QStringLiteral("jsAudioVolume"), {{QStringLiteral("volume"), QString::number(var.value(0).toUInt())}});
}

// Every error that must reach the page goes through here as one jsGlobalError event; the log line
// masks the message.
void DTShellClassListDlg::errorCallback(QString errorName, int errorCode, QString errorStr) {
  sendPageEvent(QStringLiteral("jsGlobalError"), {{QStringLiteral("errorInterface"), errorName},
                                                  {QStringLiteral("errorCode"), errorCode},
                                                  {QStringLiteral("errorMessage"), errorStr}});
  CLASSLIST_LOG << " errorInterface=" << errorName << " errorCode=" << errorCode << " errorMessage="
                << platform::maskedForLog(errorStr);
}

void DTShellClassListDlg::webCallNative(QVariantMap varMap) {
  const QString handler = varMap.value(QStringLiteral("handler")).toString();
  const QString data = varMap.value(QStringLiteral("data")).toString();
  // Only the onTransmitBackData handler with non-empty data is read. Anything else leaves
  // m_playback as it was.
  if (handler != QLatin1String("onTransmitBackData") || data.isEmpty()) return;
  const QJsonObject object = readOutsideObject(data.toUtf8());
  // A text that readOutsideObject rejects yields an empty object, and every field below then reads
  // as 0.
  m_playback.isInPlayBack = object.value(QStringLiteral("isInPlayBack")).toVariant().toInt();
  m_playback.liveId = object.value(QStringLiteral("liveId")).toVariant().toULongLong();
  m_playback.studentUid = object.value(QStringLiteral("studentUid")).toVariant().toULongLong();
}

void DTShellClassListDlg::onOpenLiveRoom(QVariantMap varMap) {
  xStreamData* data = xStreamData::instance();
  // A map with one key or fewer, or an open already under way, starts nothing. Device tests are
  // still stopped below in every case.
  if (varMap.size() > 1 && !data->isOpening()) {
    CLASSLIST_LOG << "MutexState = open";
    platform::markStart("lesson-opened");
    m_openStart = QDateTime::currentMSecsSinceEpoch();
    data->setOpening();
    // This is cleared so that retryRefused lets the page's courseware retries run for this new
    // open.
    m_classroomStarted = false;
    // A user id needs all 64 bits.
    const qint64 uid = static_cast<qint64>(varMap.value(QStringLiteral("uid")).toULongLong());
    const int liveId = varMap.value(QStringLiteral("liveId")).toInt();
    data->setIds(uid, liveId);
    // The ids are stored before the room is initialised, and the room gets the stored role.
    LUMLiveNetMgr::instance()->roomInit(liveId, data->role());
  }
  DeviceSetting::instance()->stopTests();
}

void DTShellClassListDlg::onOpenLocalBrowser(QVariantMap varMap) {
  // Only web addresses go to the desktop's opener; a file, a program or another scheme could make it run
  // something the page chose.
  const QUrl url(varMap.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  bool opened = false;
  // Needs a valid address with a host and an http or https scheme, compared in lower case, so
  // "HTTPS" passes. Anything else, and an open that fails, reaches the page as openUrlFailed.
  if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
    opened = platform::openWithDesktop(url.toString(QUrl::FullyEncoded).toStdString());
  } else {
    CLASSLIST_WARN << "not a web address:" << platform::maskedForLog(url.toString());
  }
  if (!opened) errorCallback(QStringLiteral("openUrlFailed"), 1000002, QString());
}

void DTShellClassListDlg::onGetCookie(QVariantMap varMap) {
  LUMLiveNetMgr* net = LUMLiveNetMgr::instance();
  xStreamData* data = xStreamData::instance();
  // The page's cookie is stored under lumuss. The page session then gets the value read back from
  // the net manager, not the map's text.
  net->setCookie(QStringLiteral("lumuss"), varMap.value(QStringLiteral("cookie")).toString());
  if (m_page) {
    m_page->setSessionCookie(data->apphost(), net->getCookies().value(QStringLiteral("lumuss")));
    sendPageEvent(QStringLiteral("jsSetCookieFinish"), QVariantMap());
  }
  // These follow-ups and the device setup run even when there is no page to tell.
  net->checkUpgrade(data->role());
  net->loginLogInfo(data->role(), ComFunction::systemInfoJson());
  net->getStudentInfo();
  iniDevice();
}

void DTShellClassListDlg::onExitLogin() {
  LUMLiveNetMgr* net = LUMLiveNetMgr::instance();
  net->clearCookies();
  // The page session gets whatever lumuss value the net manager holds after clearing, so the page
  // follows the cleared store.
  if (m_page) m_page->setSessionCookie(xStreamData::instance()->apphost(), net->getCookies().value(QStringLiteral("lumuss")));
}

void DTShellClassListDlg::onGetRole() {
  sendPageEvent(QStringLiteral("jsGetRole"), {{QStringLiteral("role"), xStreamData::instance()->role()}});
}

void DTShellClassListDlg::onCloseDeviceTest(QVariantMap varMap) {
  // Only a map with exactly one key records the result, and a state of 1 counts as passed. The
  // tests stop either way.
  if (varMap.size() == 1) {
    LumLiveStreamSettings::instance()->setDevicePassTest(varMap.value(QStringLiteral("state")).toInt() == 1);
  }
  DeviceSetting::instance()->stopTests();
}

void DTShellClassListDlg::onGetDeviceList() {
  if (!m_page) {
    CLASSLIST_LOG << "classListView = NULL";
    return;
  }
  // Runs first, so the ids and volumes reported below already carry the saved settings.
  iniDevice();
  DeviceSetting* device = DeviceSetting::instance();
  QJsonObject object;
  object.insert(QStringLiteral("role"), xStreamData::instance()->role());
  object.insert(QStringLiteral("microphoneList"), device->microphoneList());
  object.insert(QStringLiteral("microphoneID"), device->microphoneId());
  object.insert(QStringLiteral("microphoneValue"), device->microphoneVolume());
  object.insert(QStringLiteral("audioList"), device->speakerList());
  object.insert(QStringLiteral("audioID"), device->speakerId());
  object.insert(QStringLiteral("audioValue"), device->speakerVolume().toInt());
  object.insert(QStringLiteral("cameraList"), device->cameraList());
  object.insert(QStringLiteral("cameraID"), device->cameraId());
  // The object reaches the page as compact JSON text under "obj".
  sendPageEvent(QStringLiteral("jsDeviceList"),
                {{QStringLiteral("obj"), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))}});
}

void DTShellClassListDlg::onMicTest(QVariantMap varMap) {
  DeviceSetting::instance()->micTest(varMap.value(QStringLiteral("state")).toBool());
}

void DTShellClassListDlg::onDeviceIdChange(QVariantMap varMap) {
  // Needs exactly two keys, and an unknown device name returns without an event. The saved id
  // changes only when the device accepts the new one.
  if (varMap.size() != 2) return;
  const QString kind = varMap.value(QStringLiteral("deviceName")).toString();
  const QString id = varMap.value(QStringLiteral("deviceId")).toString();
  DeviceSetting* device = DeviceSetting::instance();
  LumLiveStreamSettings* settings = LumLiveStreamSettings::instance();
  bool accepted = false;
  if (kind == QLatin1String("microphone")) {
    accepted = device->setMicrophone(id);
    if (accepted) settings->setMicrophoneId(id);
  } else if (kind == QLatin1String("audio")) {
    accepted = device->setSpeaker(id);
    if (accepted) settings->setAudioId(id);
  } else if (kind == QLatin1String("camera")) {
    accepted = device->setCamera(id);
    if (accepted) settings->setCameraId(id);
  } else {
    return;
  }
  // The state tells the page whether the device accepted the id.
  sendPageEvent(QStringLiteral("jsDeviceChange"), {{QStringLiteral("type"), kind}, {QStringLiteral("state"), accepted}});
}

void DTShellClassListDlg::onDeviceValueChange(QVariantMap varMap) {
  // Needs exactly two keys. An unknown device name changes nothing, and no event answers either
  // way.
  if (varMap.size() != 2) return;
  const QString kind = varMap.value(QStringLiteral("deviceName")).toString();
  const int value = varMap.value(QStringLiteral("value")).toInt();
  if (kind == QLatin1String("microphone")) {
    DeviceSetting::instance()->setMicrophoneVolume(QString::number(value));
    LumLiveStreamSettings::instance()->setMicrophoneValue(value);
  } else if (kind == QLatin1String("audio")) {
    DeviceSetting::instance()->setSpeakerVolume(QString::number(value));
    LumLiveStreamSettings::instance()->setAudioValue(value);
  }
}

void DTShellClassListDlg::onCameraTest(QVariantMap varMap) {
  // Needs exactly two keys; a missing or non-number size reads as 0.
  if (varMap.size() != 2) return;
  DeviceSetting::instance()->cameraTest(varMap.value(QStringLiteral("width")).toInt(),
                                        varMap.value(QStringLiteral("height")).toInt());
}

void DTShellClassListDlg::onAudioTest() { DeviceSetting::instance()->speakerTest(true); }

void DTShellClassListDlg::onAudioStop() { DeviceSetting::instance()->speakerTest(false); }

void DTShellClassListDlg::onReloadPage() {
  onStartAnimation();
  // The animation starts first; without a page, nothing is reloaded.
  if (m_page) m_page->loadUrl(m_lastFailedUrl);
}

// The page's retry after a courseware error that ended the open starts the classroom at its end, as an
// open does, so it holds the lesson as an open does: an open of the page meanwhile is refused instead of
// running a second road whose classroom would end this one's. The same failures free it again. Within an
// open still under way the retry is that open's and replaces its manager.
void DTShellClassListDlg::holdOpeningForRetry() {
  xStreamData* data = xStreamData::instance();
  // An open already under way owns the lesson, so there is nothing to take.
  if (data->isOpening()) return;
  CLASSLIST_LOG << "MutexState = open: courseware retry";
  data->setOpening();
}

// One classroom start per open. The lesson opens with what an unreadable entry left, so a retry the page
// sends after that error comes when the classroom has started: run, it would empty the item folder under
// the running classroom, fetch it again and start a second classroom, which ends the first. Such a retry
// waits for the page's next open; after a courseware error that ended the open there was no start.
bool DTShellClassListDlg::retryRefused(const char* slot) const {
  if (!m_classroomStarted) return false;
  CLASSLIST_WARN << "refused:" << slot << "after this open started its classroom";
  return true;
}

// The refusal is checked before the hold, so a refused retry never marks the lesson as opening.
void DTShellClassListDlg::onDownLoadCourseWare() {
  if (retryRefused("onDownLoadCourseWare")) return;
  holdOpeningForRetry();
  runCoursewareManager();
}

void DTShellClassListDlg::onZipStart() {
  // Without a manager, nothing is held and no event is sent.
  if (retryRefused("onZipStart") || !m_coursewareMgr) return;
  holdOpeningForRetry();
  m_coursewareMgr->startUnzip();
  sendPageEvent(QStringLiteral("jsZipStart"), QVariantMap());
}

void DTShellClassListDlg::onDownOrZipError(COURSEWAVETYPE type, int nErrCode, QString errMsg) {
  // A failed download (the rest is not fetched) or an unpacking that stopped ends this open: the lesson
  // may be opened again, as after the classroom's own failure reports. The manager stays for the page's
  // onDownLoadCourseWare and onZipStart, which run even when an earlier road of this open (the classroom's
  // restart asks for the live information again) started a classroom.
  if (type == COURSEWAVE_DOWNLOAD || (type == COURSEWAVE_UNZIP && DTCourseWareDownMgr::stopsUnpacking(nErrCode))) {
    CLASSLIST_LOG << "MutexState = closed: courseware error" << nErrCode;
    xStreamData::instance()->clearOpening();
    m_classroomStarted = false;
  }
  // The page is told of either failure whether or not the open ended above.
  if (type == COURSEWAVE_DOWNLOAD) {
    sendPageEvent(QStringLiteral("jsDownloadError"), {{QStringLiteral("errorCode"), nErrCode}});
  } else if (type == COURSEWAVE_UNZIP) {
    CLASSLIST_CRITICAL << errMsg;
    // Without a page, an unpacking error is only logged.
    if (!m_page) return;
    CLASSLIST_CRITICAL << "errCode: " << nErrCode << "errMsg: " << errMsg;
    sendPageEvent(QStringLiteral("jsZipError"), {{QStringLiteral("errCode"), nErrCode}, {QStringLiteral("errMsg"), errMsg}});
  }
}

void DTShellClassListDlg::onDownOrZipProgress(COURSEWAVETYPE type, int nRecByte, int nTotalByte) {
  if (type == COURSEWAVE_DOWNLOAD) {
    // Download counts go to the page as text.
    sendPageEvent(QStringLiteral("jsDownloadProgress"), {{QStringLiteral("bytesReceived"), QString::number(nRecByte)},
                                                         {QStringLiteral("total"), QString::number(nTotalByte)}});
  } else if (type == COURSEWAVE_UNZIP) {
    // Unpacking progress is sent as a number taken from nRecByte.
    sendPageEvent(QStringLiteral("jsZipProgress"), {{QStringLiteral("progress"), nRecByte}});
  }
}

void DTShellClassListDlg::onDownOrZipFinish(COURSEWAVETYPE type) {
  if (type == COURSEWAVE_DOWNLOAD) {
    platform::markStart("downloaded");
    sendPageEvent(QStringLiteral("jsDownloadFinish"), QVariantMap());
    // The end of a download also announces the unpacking to the page.
    sendPageEvent(QStringLiteral("jsZipStart"), QVariantMap());
  } else if (type == COURSEWAVE_UNZIP) {
    platform::markStart("unpacked");
    // Without a page, the classroom is never started after unpacking.
    if (!m_page) return;
    sendPageEvent(QStringLiteral("jsZipFinished"), QVariantMap());
    startClassroom();
  }
}

void DTShellClassListDlg::onClearFiles() {
  // Deletes the courseware folder and the FEResource folder in the data folder; the next open
  // fetches them again.
  ComFunction::DelDir(ComFunction::coursewareDir());
  ComFunction::DelDir(ComFunction::appDataDir() + QStringLiteral("FEResource/"));
}

// Every key except "name" becomes a text field of a dot event named by "name". Example: {name:
// "x", a: 1} sends "x" with {a: "1"}.
void DTShellClassListDlg::nlog(QVariantMap varMap) {
  const QString name = varMap.value(QStringLiteral("name")).toString();
  QMap<QString, QString> record;
  for (auto it = varMap.cbegin(); it != varMap.cend(); ++it) {
    if (it.key() != QLatin1String("name")) record.insert(it.key(), it.value().toString());
  }
  sendDotEvent(name, record);
}

// Answers the callback the page names with fixed client information, sent as compact JSON text
// under "data".
void DTShellClassListDlg::common(QVariantMap varMap) {
  const QString callback = varMap.value(QStringLiteral("callback")).toString();
  const QJsonObject answer{{QStringLiteral("vc"), 34},
                           {QStringLiteral("os"), QStringLiteral("windows")},
                           {QStringLiteral("platformType"), 2},
                           {QStringLiteral("VersionName"), QStringLiteral("27_2.0.6_34")}};
  sendPageEvent(callback, {{QStringLiteral("data"), QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))}});
}
