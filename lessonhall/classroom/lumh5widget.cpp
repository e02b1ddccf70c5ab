/*
 * Hosts the courseware page in a lumwebengine widget and translates in both directions. Outgoing
 * commands become named JS events through sendPageEvent, and they are dropped while no engine
 * exists. The page's calls arrive as slots, either directly or through webCallNative's gate. Their
 * results leave as Qt signals to the window, as event-bus publications, or as a network transfer
 * to the teacher. The widget keeps the current page, the stage list, the pet-state fields
 * (m_isFirst, m_timeState, m_isShowTime), the volume watch, the barrage queue, the handwriting
 * store and the action log. Pet state reaches the page only after both SetIsfirst and SetTimeState
 * have run.
 */
#include "lumh5widget.h"

#include "feactionlog.h"
#include "geosobserverscheduler.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "lumwebengine.h"
#include "pageeventdata.h"
#include "platform/maskedtext.h"
#include "platform/secretmask.h"
#include "toasttext.h"
#include "xglobaldata.h"
#include "xhandwritinghandler.h"

#include "dotlog.h"

#include <widgetkit/xtoasts.h>

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QMetaObject>
#include <QTimer>

namespace {

// The courseware rules: a request naming a file in the header "cw", a file named cw_..., and pictures are
// served from the resource folder instead of the network.
const char kCoursewareRules[] =
    R"([{"name":"h5Header","type":"Header","key":"cw",},{"name":"h5CwFileName","type":"File","selecter": {"type":"FileName","key":"cw_.*",},},{"name":"h5PngFileName","type":"File","selecter": {"type":"FileName","key":".*.png.*|.*.gif.*|.*.jpg.*",},},])";

// Shown only when no microphone id is set, on recording starts and voice barrages.
const char kMicrophoneToast[] = "无法录音，请检查您的麦克风设备";

XGlobalData& globalData() { return *XGlobalData::instance(); }

}  // namespace

QUrl LumH5Widget::pageAddress(const QString& page) {
  // The launcher names the courseware by its unpacked folder, whose entry is its "index.html" (the same
  // file it hands over as the courseware path when there is no playing address).
  if (!QDir::isAbsolutePath(page) || page.contains(QLatin1String("://"))) return QUrl(page, QUrl::TolerantMode);
  const QFileInfo info(page);
  const QString file = info.isDir() ? QDir(page).filePath(QStringLiteral("index.html")) : page;
  // cleanPath collapses "." and ".." parts and doubled separators before the file URL is built.
  return QUrl::fromLocalFile(QDir::cleanPath(file));
}

LumH5Widget::LumH5Widget(const QString& resourcePath, const QString& pageUrl, const QSize& size, QWidget* parent)
    : QFrame(parent), m_pageSize(size) {
  // The handwriting store is a child of this widget and keeps pages by index for the save, get and
  // clear calls.
  m_handWriting = new xHandWritingHandler(this);
  setFixedSize(size);
  setStyleSheet(".LumH5Widget{background:rgba(5,171,174,1) rgba(161,222,255,1);}");
  m_resourcePath = resourcePath;
  m_pageUrl = pageUrl;
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  createWeb();
  // The log's day is fixed here, so the whole life of this widget writes to the file of the day it
  // was built.
  m_feLog = std::make_unique<FrontEndActionLog>();
  // Every barrage tick sends the queued texts to the page.
  connect(m_barrage.timer(), &QTimer::timeout, this, &LumH5Widget::onBarrageSendMessage);
  // The same slot signature must be used in the destructor's unsubscribe.
  eosSubscribe("stageOffOK", this, SLOT(jsStageOffSuccess(const QVariantList&)));
}

LumH5Widget::~LumH5Widget() {
  eosUnsubscribe("stageOffOK", this, SLOT(jsStageOffSuccess(const QVariantList&)));
  m_feLog.reset();
  // The barrage timer is stopped before the engine goes, so no tick fires during teardown.
  m_barrage.timer()->stop();
  if (m_pCefWidget) {
    m_pCefWidget->setParent(nullptr);
    delete m_pCefWidget;
    m_pCefWidget = nullptr;
  }
}

void LumH5Widget::createWeb() {
  // createWeb may run again: the old engine is removed before a new one is built for the same
  // address and size.
  if (m_pCefWidget) {
    m_pCefWidget->setParent(nullptr);
    delete m_pCefWidget;
  }
  m_pCefWidget = new lumwebengine(this, pageAddress(m_pageUrl), this, "QCefClient", "");
  m_pCefWidget->setFixedSize(m_pageSize);
  // The engine gets the local resource folder and the rules above, which pick courseware files and
  // pictures to serve from that folder.
  m_pCefWidget->setSwitch("file-resource-path", m_resourcePath);
  m_pCefWidget->setSwitch("resource-provider", kCoursewareRules);

  LUMLiveNetMgr* network = LUMLiveNetMgr::instance();
  const QString cookie = network->getCookies().value("lumuss");
  const QUrl courseWareUrl(globalData().getLiveInfo().courseWareUrl);
  QUrl courseWareHost;
  courseWareHost.setScheme(courseWareUrl.scheme());
  courseWareHost.setHost(courseWareUrl.host(QUrl::FullyDecoded));
  lumwebengine::setSessionCookie(courseWareHost.toString(), cookie);
  // The same cookie is also set for the application's own host.
  lumwebengine::setSessionCookie(network->getAppHost(), cookie);

  // The engine's LoadFinish is forwarded unchanged as this widget's signal.
  connect(m_pCefWidget, SIGNAL(LoadFinish()), this, SIGNAL(LoadFinish()));
  connect(m_pCefWidget, SIGNAL(LoadError(int, const QString&, const QString&)), this,
          SLOT(onDlgShowError(int, const QString&, const QString&)));
}

void LumH5Widget::sendPageEvent(const QString& name, const QVariantMap& data) {
  // Events sent while no engine exists are dropped without notice.
  if (m_pCefWidget) m_pCefWidget->sendJSEvent(name, data);
}

void LumH5Widget::sendNativeCall(const QString& handler, const QString& data) {
  // Native calls are all one "nativeCallWeb" event that names the page handler and carries the
  // data.
  sendPageEvent("nativeCallWeb", coursewarepage::nativeCall(handler, data));
}

void LumH5Widget::showToast(const QString& text) {
  // Empty text shows no toast and logs nothing.
  if (text.isEmpty()) return;
  LUM_LOG_INFO("LumH5Widget", "showToast", __LINE__) << text;
  // A new toast is made each call, as a child of this widget.
  auto* toast = new XToastWidget(this);
  toast->setToastText(breakToastText(text));
  // The toast is a window of its own: over the page where the page shows on the screen.
  toast->setGeometry(QRect(mapToGlobal(QPoint(0, 0)), size()));
  toast->setBigStyle();
  toast->show();
}

void LumH5Widget::showMicrophoneToast() {
  if (globalData().getMicrophoneId().isEmpty()) showToast(QString::fromUtf8(kMicrophoneToast));
}

bool LumH5Widget::currentUserOnStage() const {
  // The uid is cast to qint64 to match the ids the stage list holds.
  return m_stageList.contains(static_cast<qint64>(globalData().getCurUserInfo().uid));
}

// --- Senders.

void LumH5Widget::sendH5NextPage(int page) { sendPageEvent("jsH5NextPageRQ", {{"data", page}}); }

void LumH5Widget::sendH5PrevPage(int page) { sendPageEvent("jsH5PrevPageRQ", {{"data", page}}); }

void LumH5Widget::sendCommand(const QString& json) {
  sendPageEvent("jsCommand", {{"data", coursewarepage::commandDataText(json)}});
}

void LumH5Widget::SendTeachingCommand(int cmdType, const QString& color, int size) {
  sendPageEvent("jsTeachingCmd", {{"cmdType", cmdType}, {"color", color}, {"size", size}});
}

void LumH5Widget::sendNecessarySettings() {
  if (!m_pCefWidget) return;
  sendPageEvent("jsNecessarySettings",
                coursewarepage::necessarySettings(globalData(), LUMLiveNetMgr::instance()->getAppHost()));
}

void LumH5Widget::SetIsfirst(bool isFirst) {
  // isFirst is stored as 1 or 0 so that -1 can mean "not yet set", which sendPetState tests.
  m_isFirst = isFirst ? 1 : 0;
  sendPetState();
  LUM_LOG_INFO("LumH5Widget", "SetIsfirst", __LINE__) << "isFirst" << m_isFirst;
}

void LumH5Widget::SetTimeState(int timeState) {
  m_timeState = timeState;
  sendPetState();
  LUM_LOG_INFO("LumH5Widget", "SetTimeState", __LINE__) << "timeState" << m_timeState;
}

void LumH5Widget::sendPetState() {
  // Nothing reaches the page until both isFirst and timeState are set. isFirst then goes to the
  // page as a bool; the log line is written either way.
  if (m_pCefWidget && m_isFirst != -1 && m_timeState != -1)
    sendPageEvent("jsPetState", {{"timeState", m_timeState}, {"isFirst", m_isFirst != 0}, {"isShowTime", m_isShowTime}});
  LUM_LOG_INFO("LumH5Widget", "sendPetState", __LINE__)
      << "timeState" << m_timeState << "isFirst" << m_isFirst << "isShowTime" << m_isShowTime;
}

void LumH5Widget::openInteractiveQuestion(const QString& data) {
  sendPageEvent("jsOpenInteractiveQuestion", {{"data", data}});
}

// The uid goes as decimal text: the page receives no 64-bit integers.
void LumH5Widget::addStudentBean(quint64 uid, int beanNum) {
  sendPageEvent("jsAddStudentBean", {{"uid", QString::number(uid)}, {"beanNum", beanNum}});
}

void LumH5Widget::playEffectFinish(int soundId) { sendPageEvent("playEffectFinish", {{"soundId", soundId}}); }

// The text waits in the queue and reaches the page on the next one-second tick.
void LumH5Widget::addBarrageMessage(const QString& text) { m_barrage.add(text); }

void LumH5Widget::sendStudentState() {
  sendPageEvent("jsStudentState", {{"data", coursewarepage::studentStateText(globalData())}});
}

void LumH5Widget::sendNativeSynchMessage(const QString& data) {
  sendNativeCall("jsNativeSynchMessage", coursewarepage::nativeSynchText(data));
}

// --- The page's calls.

void LumH5Widget::onMicrophoneVolume(int volume) {
  // The volume watch lets a reading through only while watching and when its interval allows;
  // other readings are dropped.
  if (!m_volumeWatch.letThrough()) return;
  sendPageEvent("jsMicrophoneVolume", {{"volume", volume}});
  LUM_LOG_INFO("LumH5Widget", "onCurrentVolume", __LINE__) << "volume = " << volume;
}

void LumH5Widget::onJsTotalPageRQ(QVariantMap map) {
  // A missing "totalPage" reads as 0. Pet state is re-sent here because the page has now reported
  // in.
  emit H5TotalPage(map.value("totalPage").toInt());
  sendPetState();
}

void LumH5Widget::onH5GotoPageRQ(QVariantMap map) {
  // A jump to a page is reported as H5NextPage, the same as a step forward.
  m_curPage = map.value("page").toInt();
  emit H5NextPage(m_curPage);
}

void LumH5Widget::OnH5NextPageRQ(QVariantMap map) {
  m_curPage = map.value("page").toInt();
  emit H5NextPage(m_curPage);
}

void LumH5Widget::OnH5PrevPageRQ(QVariantMap map) {
  m_curPage = map.value("page").toInt();
  emit H5PrevPage(m_curPage);
}

// Any non-zero "isEnd" counts as true; a missing key counts as false.
void LumH5Widget::onAnimationEnd(QVariantMap map) { emit AnimationEnd(map.value("isEnd").toInt() != 0); }

void LumH5Widget::onAnimationStart(QVariantMap map) { emit AnimationStart(map.value("isStart").toInt() != 0); }

void LumH5Widget::onJsCommand(QVariantMap map) { emit jsCommand(map); }

void LumH5Widget::onTeachingData(QVariantMap map) {
  // A map of the wrong size is only logged; the data is still forwarded.
  if (map.size() != 2) LUM_LOG_INFO("LumH5Widget", "onTeachingData", __LINE__) << " Param Is Not Correct!";
  const QString data = map.value("teachingData").toString();
  // Type 5 carries text-edit data; every other type, including a missing one, is treated as paint
  // data.
  if (map.value("type").toInt() == 5)
    emit sendTextEditData(data);
  else
    emit sendPaintMessage(data);
}

void LumH5Widget::onSaveHandWriting(QVariantMap map) {
  // Exactly two keys are required; any other map is ignored without a log.
  if (map.size() != 2) return;
  m_handWriting->writePage(map.value("pageIndex").toInt(), map.value("strData").toString());
}

void LumH5Widget::onGetHandWriting(QVariantMap map) {
  if (map.size() != 1) return;
  // The stored page is sent straight back to the page as jsRenderHandWriting.
  onRenderHandWriting(m_handWriting->readPage(map.value("pageIndex").toInt()));
}

void LumH5Widget::onClearHandWriting(QVariantMap map) {
  if (map.size() != 1) return;
  m_handWriting->clearPage(map.value("pageIndex").toInt());
}

// A missing "examId" loads exam 0.
void LumH5Widget::onInitQuestionPage(QVariantMap map) { loadExamData(map.value("examId").toInt()); }

void LumH5Widget::nlog(QVariantMap map) {
  const XGlobalData& data = globalData();
  const QString name = map.value("name").toString();
  // The usage event is logged under the page's name, with course id, live id and user uid added.
  dotLogEvent(name.toStdString(), coursewarepage::usageEventContent(map, data.getLiveInfo().courseId,
                                                                    data.getLiveIdString(), data.getCurUserInfo().uid));
}

void LumH5Widget::onPauseAudioAndVideo() { sendPageEvent("pauseAudioAndVideo", QVariantMap()); }

void LumH5Widget::pullImage() { sendPageEvent("jsPullImage", {{"os", "win"}}); }

void LumH5Widget::onBeanAnimation(QVariantMap map) {
  // The bean list is converted first and published as a single QVariant argument.
  eosPublish("CtrlAddBean", {QVariant::fromValue(coursewarepage::beanList(map.value("list").toList()))});
}

void LumH5Widget::onSynchMessage(QVariantMap map) {
  const QString data = map.value("data").toString();
  // The page's data is transferred for this live room to the teacher's uid only.
  LUMLiveNetMgr::instance()->transferData(globalData().getLiveIdString(), data,
                                          {QVariant(globalData().getTeacherInfo().teacherUid)});
  LUM_LOG_INFO("LumH5Widget", "onSynchMessage", __LINE__) << platform::maskedForLog(data);
}

void LumH5Widget::rqRoomPlayEffect(QVariantMap map) { emit sigRqRoomPlayEffect(map); }
void LumH5Widget::rqRoomStopEffect(QVariantMap map) { emit sigRqRoomStopEffect(map); }
void LumH5Widget::rqRoomPauseEffect(QVariantMap map) { emit sigRqRoomPauseEffect(map); }
void LumH5Widget::rqRoomResumeEffect(QVariantMap map) { emit sigRqRoomResumeEffect(map); }
void LumH5Widget::rqRoomStopAllEffects() { emit sigRqRoomStopAllEffects(); }
void LumH5Widget::rqRoomPauseAllEffects() { emit sigRqRoomPauseAllEffects(); }
void LumH5Widget::rqRoomResumeAllEffects() { emit sigRqRoomResumeAllEffects(); }

void LumH5Widget::onRecordStart(QVariantMap map) {
  // Recording turns the volume watch on and restarts its interval count.
  m_volumeWatch.setWatching(true);
  m_volumeWatch.restart();
  showMicrophoneToast();
  const QVariantList args{true, map.value("type").toInt(), map.value("rank").toInt(), map.value("text").toString(),
                          map.value("feedback").toInt()};
  // "volumeRate" is optional; when it is absent, the watch keeps its previous interval.
  if (map.contains("volumeRate")) m_volumeWatch.setInterval(map.value("volumeRate").toInt());
  // The bus receives true, then type, rank, text and feedback, in that order.
  eosPublish("onSsound", args);
  LUM_LOG_INFO("LumH5Widget", "onRecordStart", __LINE__) << "type" << args.at(1).toInt() << "rank" << args.at(2).toInt();
}

void LumH5Widget::onRecordStop() {
  m_volumeWatch.setWatching(false);
  eosPublish("onSsound", {false});
  // The stop time is kept so onRecordResult can report how many ms the result took.
  m_recordStop.start();
  LUM_LOG_INFO("LumH5Widget", "onRecordStop", __LINE__);
}

void LumH5Widget::onRQRecordBarrage(QVariantMap map) {
  const int recordType = map.value("recordType").toInt();
  // The microphone is checked only for recordType 1.
  if (recordType == 1) showMicrophoneToast();
  eosPublish("onRecordBarrage", {recordType});
  const QString callback = map.value("rqCallback").toString();
  // The page's callback, when named, is called with empty data.
  if (!callback.isEmpty()) sendNativeCall(callback, QString());
  LUM_LOG_INFO("LumH5Widget", "onRQRecordBarrage", __LINE__) << "recordType=" << recordType;
}

void LumH5Widget::onRQBarrageState(QVariantMap map) {
  const bool isShowTime = currentUserOnStage();
  QString handler = map.value("rqCallback").toString();
  // Without an "rqCallback", the answer goes to "jsRQBarrageState".
  if (handler.isEmpty()) handler = "jsRQBarrageState";
  sendNativeCall(handler, coursewarepage::barrageStateText(isShowTime));
  LUM_LOG_INFO("LumH5Widget", "onRQBarrageState", __LINE__) << "state=1" << "isShowTime=" << isShowTime;
}

void LumH5Widget::onJsLumAsrResult(QVariantList list) {
  sendNativeCall("jsRQRecordBarrage", coursewarepage::speechResultText(list));
}

void LumH5Widget::onBarrageSendMessage() {
  const QString batch = m_barrage.takeBatch();
  // A tick that found nothing still sends {"data":[]}; that same tick has already stopped the
  // timer.
  if (m_pCefWidget) sendNativeCall("jsRQBarrageSend", batch);
}

void LumH5Widget::onRecordResult(QVariantList list) {
  // The result time is 0 when recording was never stopped. It is taken before the engine check, so
  // the clock read does not depend on the engine.
  const int resultTime = m_recordStop.isValid() ? static_cast<int>(m_recordStop.elapsed()) : 0;
  if (!m_pCefWidget) return;
  const auto data = coursewarepage::recordStopData(list, resultTime, globalData().getLiveInfo());
  // When the result yields no data, nothing is sent or logged.
  if (!data) return;
  sendPageEvent("jsRecordStop", *data);
  LUM_LOG_INFO("LumH5Widget", "onRecordResult", __LINE__)
      << "errorNo" << data->value("errorNo").toInt() << "data" << platform::maskedForLog(data->value("data").toString())
      << "resultTime" << resultTime << "tokenId" << platform::maskedForLog(data->value("tokenId").toString());
}

void LumH5Widget::loadExamData(int examId) {
  const QJsonObject question = globalData().getQuestionByExamId(examId);
  // The question's type is published with state 1 before the page gets its data.
  eosPublish("InteractQueState", {question.value("type").toInt(), 1});
  const QString data = coursewarepage::examPageText(question, globalData().getCurUserInfo().pos);
  if (m_pCefWidget) sendPageEvent("jsInitQuestionPage", {{"data", data}});
  LUM_LOG_INFO("LumH5Widget", "loadExamData", __LINE__) << "data = " << platform::maskedForLog(data);
}

void LumH5Widget::jsSynchMessage(QString data) { sendPageEvent("jsSynchMessage", {{"data", data}}); }

void LumH5Widget::onSetStagePos(QVariantMap map) {
  // Each call replaces the stage list instead of merging into it.
  m_stageList.clear();
  const QVariantList list = map.value("list").toList();
  for (const QVariant& item : list)
    if (!item.toString().isEmpty()) LUM_LOG_INFO("LumH5Widget", "onSetStagePos", __LINE__) << "value" << platform::maskedForLog(item.toString());
  const coursewarepage::StageEntries entries = coursewarepage::readStageEntries(list);
  const qint64 self = static_cast<qint64>(globalData().getCurUserInfo().uid);
  for (qint64 userId : entries.userIds) {
    m_stageList.append(userId);
    // The current user found on stage sets isShowTime to 1 and re-sends pet state. Absence from
    // the list leaves isShowTime as it was.
    if (userId == self) {
      m_isShowTime = 1;
      sendPetState();
    }
  }
  eosPublish("onSetStagePos", entries.objects);
}

void LumH5Widget::onStageOff(QVariantMap map) {
  // Stage-off empties the whole list and sets isShowTime to 0, whatever uids the list names. The
  // uids go to the bus as 64-bit numbers.
  m_stageList.clear();
  QVariantList args;
  for (const QVariant& item : map.value("list").toList()) {
    args.append(item.toLongLong());
    LUM_LOG_INFO("LumH5Widget", "onStageOff", __LINE__) << "uid: " << item.toLongLong();
  }
  m_isShowTime = 0;
  sendPetState();
  eosPublish("onDownStagePos", args);
}

void LumH5Widget::onAudioMuted(QVariantMap map) {
  // The second argument is true when "mute" is 0 or missing.
  eosPublish("UserMuteAudio", {QVariant(static_cast<qlonglong>(map.value("uid").toLongLong())), map.value("mute").toInt() == 0});
}

void LumH5Widget::onLoadFinish(QVariantMap map) {
  // Exactly one key is required; other maps are ignored.
  if (map.size() != 1) return;
  const int finishType = map.value("finishType").toInt();
  // Only finish types 0, 1 and 3 trigger a reply; others are just logged.
  switch (finishType) {
    case 0: sendStudentState(); break;
    case 1: sendPetState(); break;
    case 3: sendNecessarySettings(); break;
    default: break;
  }
  LUM_LOG_INFO("LumH5Widget", "onLoadFinish", __LINE__) << "type" << finishType;
}

void LumH5Widget::rqLoginDialog() { emit loginDialog(); }

void LumH5Widget::onHideTeacherWnd(QVariantMap map) { eosPublish("onHideTeacher", {map.value("isShow").toBool()}); }

// The bus's "stageOffOK" is relayed to the page as an empty jsStageOffSuccess event.
void LumH5Widget::jsStageOffSuccess(const QVariantList&) { sendPageEvent("jsStageOffSuccess", QVariantMap()); }

void LumH5Widget::onDlgShowError(int errorCode, const QString& errorMsg, const QString& failedUrl) {
  LUM_LOG_INFO("LumH5Widget", "onDlgShowError", __LINE__)
      << "errorCode: " << errorCode << "errorMsg: " << errorMsg << "failedUrl: " << platform::maskedForLog(failedUrl);
}

// The log, created in the constructor, drops the line when its file could not be opened.
void LumH5Widget::rqFEWriteLog(QVariantMap map) { m_feLog->write(map.value("log").toString()); }

void LumH5Widget::common(QVariantMap map) {
  const QString callback = map.value("callback").toString();
  // Without a "callback" name, nothing is answered.
  if (callback.isEmpty()) return;
  sendPageEvent(callback, {{"data", coursewarepage::platformFactsText()}});
}

// The page may reach the slots of this class by name, the generic entry itself excepted; any other name
// (inherited slots such as deleteLater or close, signals) is refused with a log line.
void LumH5Widget::webCallNative(QVariantMap map) {
  const QString handler = map.value("handler").toString();
  std::optional<QVariantMap> data;
  // A missing "data" stays empty (nullopt), which differs from an empty map. A "data" that is not
  // a map converts to an empty map.
  if (map.contains("data")) data = map.value("data").toMap();
  // A refused handler is logged masked, since it came from the page unchecked.
  if (!m_callGate.call(*this, handler.toUtf8(), data)) {
    LUM_LOG_INFO("LumH5Widget", "webCallNative", __LINE__) << "refused handler=" << platform::maskedForLog(handler);
    return;
  }
  LUM_LOG_INFO("LumH5Widget", "webCallNative", __LINE__) << "handler=" << handler;
}

void LumH5Widget::onRenderHandWriting(QString data) { sendPageEvent("jsRenderHandWriting", {{"teachingData", data}}); }

void LumH5Widget::setVolumeWatchState(QVariantMap map) {
  const bool on = map.value("state").toBool();
  m_volumeWatch.setWatching(on);
  // The interval is set on every call, so a missing "timeInterval" sets it to 0.
  m_volumeWatch.setInterval(map.value("timeInterval").toInt());
  // The count restarts only when watching is turned on.
  if (on) m_volumeWatch.restart();
  // The callback is answered whenever the key is present, with an empty map.
  if (map.contains("rqCallback")) sendPageEvent(map.value("rqCallback").toString(), QVariantMap());
}
