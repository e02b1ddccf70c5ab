/*
 * Provides the process-wide API manager, made lazily and deleted at exit. Each API method builds a
 * JSON body and hands it to postRequest, which adds the common client fields and posts it through
 * the message adapter to the app host plus the method's path. Cookies are held both in the adapter
 * and locally, where the long connection and the log-upload command read the login cookie. The
 * long connection goes through ScsConnect with the manager's event handler. File transfers start
 * through the adapter and stop by task number.
 */
#include "lumlivenetmgr.h"

#include "cnotificationcenter.h"
#include "comfunction.h"
#include "httpagent/httpagent.h"
#include "logline.h"
#include "lumrequestids.h"
#include "lummessageadapter.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "pushchannel/pushchannel.h"
#include "xlivestreamscseventhandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// Published once with release ordering and read without a lock afterwards.
std::atomic<LUMLiveNetMgr*> manager{nullptr};
std::mutex netMgrCreation;

// Swaps in null before deleting, so the pointer never refers to a freed manager.
void deleteManager() { delete manager.exchange(nullptr); }

}  // namespace

LUMLiveNetMgr* LUMLiveNetMgr::instance() {
  // Fast path: this acquire load pairs with the release store below, so a caller that sees the
  // pointer also sees a fully built manager.
  if (LUMLiveNetMgr* existing = manager.load(std::memory_order_acquire)) return existing;
  // The centre that results go to is made first, so it is deleted after the manager at exit.
  CNotificationCenter::instance();
  std::lock_guard<std::mutex> lock(netMgrCreation);
  // Checked again under the lock, because two threads can both miss on the fast path and only the
  // first may build.
  if (!manager.load(std::memory_order_relaxed)) {
    manager.store(new LUMLiveNetMgr, std::memory_order_release);
    // Registered only with the first construction, so the deletion is queued once.
    std::atexit(deleteManager);
  }
  return manager.load(std::memory_order_relaxed);
}

namespace {

// The same product text names the connection for both ScsConnect and ScsDisconnect.
const char kScsProduct[] = "tidal";
constexpr int kScsProtocolVersion = 2;

}  // namespace

LUMLiveNetMgr::LUMLiveNetMgr()
    : m_pMessageAdapter(new LumMessageAdapter(this)), m_pScsEventHandler(new XLiveStreamScsEventHandler(this)) {}

LUMLiveNetMgr::~LUMLiveNetMgr() {
  // Runs while the adapter still exists, since clearCookies also clears the adapter's copy.
  clearCookies();
  delete m_pMessageAdapter;
  // The connection calls the handler until it is closed, so it is closed first.
  if (m_scsConnected) disconnectScsServer();
  delete m_pScsEventHandler;
}

void LUMLiveNetMgr::setCookie(const QString& name, const QString& value) {
  // The adapter gets its own copy; m_cookies is what connectToScsServer and logShipCommand read. A
  // repeated name replaces the earlier value.
  if (m_pMessageAdapter) m_pMessageAdapter->insertCookie(name.toStdString(), value.toStdString());
  m_cookies[name] = value;
}

void LUMLiveNetMgr::clearCookies() {
  m_cookies.clear();
  if (m_pMessageAdapter) m_pMessageAdapter->clearCookies();
}

void LUMLiveNetMgr::postRequest(qint64 id, const QString& path, const QJsonObject& body, bool flag) {
  QJsonObject full = body;
  // Inserted after the caller's fields, so these common keys override any key of the same name in
  // body.
  full.insert("timeStamp", QDateTime::currentMSecsSinceEpoch());
  full.insert("vc", m_versionCode);
  full.insert("version", m_versionText);
  // The service tells the client kinds apart by this value and knows no other.
  full.insert("os", "windows");
  full.insert("platformType", 2);
  full.insert("mac", ComFunction::macAddress());
  // Example: roomInit's body leaves as one compact JSON line holding liveId, role, the fixed
  // engine version text and the six common fields.
  const QString text = QString::fromUtf8(QJsonDocument(full).toJson(QJsonDocument::Compact));
  // The URL is m_appHost plus the path, so a request made before the host is set goes out with the
  // bare path. The id is narrowed to int.
  m_pMessageAdapter->request(static_cast<int>(id), m_appHost + path, text, flag);
}

// --- The API's requests.

void LUMLiveNetMgr::roomInit(int liveId, int role) {
  postRequest(LUM_HTTP_ID_GET_LIVEINFO, "/tidal-bayhall/room/roominit",
              {{"liveId", liveId}, {"role", role}, {"agoraVersion", "2.4.0.5"}}, true);
}

void LUMLiveNetMgr::getImage(qint64 liveId, qint64 uid, const int& kind) {
  // The service finds the snapshot by the lesson alone: user and kind stay out of the body.
  Q_UNUSED(uid);
  Q_UNUSED(kind);
  postRequest(LUM_HTTP_ID_GET_IMAGEINFO, "/tidal-bayhall/room/getimage", {{"liveId", liveId}}, true);
}

void LUMLiveNetMgr::checkUpgrade(int clientType) {
  // m_versionCode goes out both here and as the common vc field.
  postRequest(LUM_HTTP_ID_GET_UPGRADE, "/tidal-bayhall/basic/upgrade",
              {{"clientType", clientType}, {"versionCode", m_versionCode}}, true);
}

void LUMLiveNetMgr::attendRoom(int liveId, int role, int groupId) {
  postRequest(LUM_HTTP_ID_ATTEND_ROOM, "/tidal-bayhall/room/attendroom",
              {{"liveId", liveId}, {"role", role}, {"groupId", groupId}}, true);
}

void LUMLiveNetMgr::getPosition(const QString& liveId, const QString& groupId, qint64 uid) {
  // liveId and groupId are sent as JSON strings here, unlike attendRoom's numbers.
  postRequest(LUM_HTTP_ID_GET_POSITION, "/tidal-bayhall/room/getposition",
              {{"liveId", liveId}, {"groupId", groupId}, {"uid", uid}}, true);
}

void LUMLiveNetMgr::getGroupBeanNum(int liveId, int groupId) {
  postRequest(LUM_HTTP_ID_GET_BEANINFO, "/tidal-bayhall/room/getgroupbeannum",
              {{"liveId", liveId}, {"groupId", groupId}}, true);
}

void LUMLiveNetMgr::saveStreamPic(int liveId, const QString& picData) {
  postRequest(LUM_HTTP_IMAGE_COLLECTION, "/tidal-bayhall/room/savestreampic",
              {{"liveId", liveId}, {"picData", picData}}, true);
}

void LUMLiveNetMgr::getStudentInfo() {
  postRequest(LUM_HTTP_ID_STUDENTINFO, "/tidal-bayhall/student/studentinfo", QJsonObject(), true);
}

void LUMLiveNetMgr::streamService(int role, int type, int action, int groupId, int liveId, qint64 lumUid) {
  postRequest(LUM_HTTP_ID_USER_JOINORLEAVE_ROOM, "/tidal-bayhall/room/streamservice",
              {{"role", role},
               {"type", type},
               {"action", action},
               {"groupId", groupId},
               {"liveId", liveId},
               {"lumUid", lumUid}},
              false);
}

void LUMLiveNetMgr::getMediaPlayback(qint64 liveId, qint64 lumUid, int curMsgId) {
  postRequest(LUM_HTTP_ID_GET_MEDIAMESSAGE, "/tidal-bayhall/message/getmediaplayback",
              {{"liveId", liveId}, {"lumUid", lumUid}, {"curMsgId", curMsgId}}, false);
}

void LUMLiveNetMgr::connectMicBack(int liveId, int status, int type) {
  postRequest(LUM_HTTP_CONNECTMIC_CALLBACK, "/tidal-bayhall/room/connectmicback",
              {{"status", status}, {"liveId", liveId}, {"type", type}}, true);
}

void LUMLiveNetMgr::connectMic(qint64 uid, int liveId) {
  postRequest(LUM_HTTP_ID_USER_OVERCONNECTMIC, "/tidal-bayhall/room/connectmic",
              {{"uid", uid}, {"liveId", liveId}, {"type", 2}}, true);
}

void LUMLiveNetMgr::checkConnectMicState(int liveId) {
  postRequest(LUM_HTTP_ID_CHECK_CONNECTMICSTATE, "/tidal-bayhall/room/connectmicinfo", {{"liveId", liveId}}, true);
}

void LUMLiveNetMgr::leaveRoom(int liveId, int role) {
  postRequest(LUM_HTTP_ID_SIMPLE_REQUEST, "/tidal-bayhall/room/leaveroom", {{"liveId", liveId}, {"role", role}},
              true);
}

void LUMLiveNetMgr::addNotice(const QJsonObject& base) {
  QJsonObject body = base;
  // The stored lesson id overrides any liveId in base.
  body.insert("liveId", m_liveId.load());
  body.insert("systemVersion", ComFunction::systemVersion());
  postRequest(LUM_HTTP_ID_SIMPLE_REQUEST, "/tidal-bayhall/room/addnotice", body, false);
}

void LUMLiveNetMgr::transferData(const QString& liveId, const QString& data, const QVariantList& toUids) {
  QJsonArray uids;
  // An id that doesn't convert to a number is sent as 0.
  for (const QVariant& uid : toUids) uids.append(uid.toLongLong());
  postRequest(LUM_HTTP_ID_SIMPLE_REQUEST, "/tidal-bayhall/room/transferdata",
              {{"liveId", liveId}, {"toUids", uids}, {"data", data}}, true);
}

void LUMLiveNetMgr::logHelper(const QJsonObject& data) {
  // The caller's object is nested under data, next to fromType 1.
  postRequest(LUM_HTTP_ID_SIMPLE_REQUEST, "/tidal-bayhall/loginfo/loghelper", {{"fromType", 1}, {"data", data}},
              true);
}

void LUMLiveNetMgr::loginLogInfo(int role, const QJsonObject& userDevice) {
  postRequest(LUM_HTTP_ID_SIMPLE_REQUEST, "/tidal-bayhall/loginfo/loginloginfo",
              {{"role", role}, {"userDevice", userDevice}}, true);
}

void LUMLiveNetMgr::getRoomConfig(const QString& liveId) {
  postRequest(LUM_HTTP_ID_SIMPLE_REQUEST, "/tidal-bayhall/message/roomconfig", {{"liveId", liveId}}, true);
}

// Shared by the send methods below; data is an object, or a string for sendVideoMessage.
void LUMLiveNetMgr::postMessage(const QString& path, const QString& liveId, const QJsonValue& data, int curMsgId,
                                int push) {
  postRequest(LUM_HTTP_ID_SIMPLE_REQUEST, path,
              {{"liveId", liveId}, {"push", push}, {"curMsgId", curMsgId}, {"data", data}}, true);
}

void LUMLiveNetMgr::sendMuteMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push) {
  postMessage("/tidal-bayhall/message/mute", liveId, data, curMsgId, push);
}

void LUMLiveNetMgr::sendCleanScreenMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push) {
  postMessage("/tidal-bayhall/message/cleanscreen", liveId, data, curMsgId, push);
}

void LUMLiveNetMgr::sendPageTurnMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push) {
  postMessage("/tidal-bayhall/message/pageturn", liveId, data, curMsgId, push);
}

void LUMLiveNetMgr::sendInteractMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push) {
  postMessage("/tidal-bayhall/message/interact", liveId, data, curMsgId, push);
}

void LUMLiveNetMgr::sendInteractOpenMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push) {
  postMessage("/tidal-bayhall/message/interactopen", liveId, data, curMsgId, push);
}

void LUMLiveNetMgr::sendVideoOpenMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push) {
  postMessage("/tidal-bayhall/message/videoopen", liveId, data, curMsgId, push);
}

void LUMLiveNetMgr::sendTeacherInfoMessage(const QString& liveId, const QJsonObject& data, int curMsgId, int push) {
  postMessage("/tidal-bayhall/message/teacherinfo", liveId, data, curMsgId, push);
}

void LUMLiveNetMgr::sendVideoMessage(const QString& liveId, const QString& data, int curMsgId, int push) {
  // Here data is sent as a JSON string rather than an object.
  postMessage("/tidal-bayhall/message/video", liveId, data, curMsgId, push);
}

// --- The long connection.

void LUMLiveNetMgr::connectToScsServer(int liveId, int role) {
  // The sign address is rebuilt from the current host on each connect and kept in m_signUrl.
  m_signUrl = m_appHost + "/im/basic/longconnsign";
  LUM_LOG_INFO("LUMLiveNetMgr", "connectToScsServer", __LINE__) << "Connection url: " << m_signUrl;
  const QJsonObject extra{{"liveId", liveId}, {"role", role}, {"vc", m_versionText}, {"versionNum", m_versionCode}};
  const QByteArray extraText = QJsonDocument(extra).toJson(QJsonDocument::Compact);
  // Empty unless setCookie("lumuss", ...) ran first.
  const QByteArray cookie = m_cookies.value("lumuss").toUtf8();
  // The handler learns the lesson and role before the connection exists.
  if (m_pScsEventHandler) m_pScsEventHandler->rememberConnection(liveId, role);
  IXScsEvent* events = m_pScsEventHandler;
  if (ScsConnect(kScsProduct, extraText.toStdString(), cookie.toStdString(), kScsProtocolVersion, events, 0,
                 m_signUrl.toStdString())) {
    // Only a successful connect sets the flag, and the destructor disconnects only when it is set.
    m_scsConnected = true;
  }
}

void LUMLiveNetMgr::disconnectScsServer() { ScsDisconnect(kScsProduct); }

// --- File transfers.

QString LUMLiveNetMgr::startDownload(const QString& url, const QString& filePath, const QVariantMap& options) {
  // The returned text is the task id that stopDownload later parses.
  return m_pMessageAdapter->download(url, filePath, options);
}

QString LUMLiveNetMgr::startUpload(const QString& url, const QString& filePath, const QVariantMap& options) {
  return m_pMessageAdapter->upload(url, filePath, options);
}

// A task id that isn't numeric becomes 0.
int LUMLiveNetMgr::stopDownload(const QString& taskId) { return StopDownload(taskId.toInt()); }

int LUMLiveNetMgr::stopUpload(const QString& taskId) { return StopUpload(taskId.toInt()); }

// --- The log-upload program.

void LUMLiveNetMgr::uploadLogs(const QString& program, QStringList arguments,
                               const QMap<QString, QString>& environment) {
  std::vector<std::string> list;
  // Arguments go in the local 8-bit encoding, environment entries in UTF-8.
  for (const QString& argument : arguments) list.push_back(argument.toLocal8Bit().toStdString());
  platform::StartOptions options;
  for (auto it = environment.constBegin(); it != environment.constEnd(); ++it) {
    options.environment.emplace_back(it.key().toStdString(), it.value().toStdString());
  }
  // A result above zero counts as started.
  if (platform::startDetached(program.toStdString(), list, options) > 0) {
    LUM_LOG_INFO("LUMLiveNetMgr", "Upload Log", __LINE__) << "start upload  logs success";
    return;
  }
  // The logged code is always QProcess::FailedToStart's value, whatever startDetached reported.
  LUM_LOG_WARNING("LUMLiveNetMgr", "Upload Log", __LINE__)
      << "start upload logs false, ProcessError:" << static_cast<int>(QProcess::FailedToStart);
}

LUMLiveNetMgr::LogShipCommand LUMLiveNetMgr::logShipCommand(quint64 uid, int liveId, const QString& dataFolder) const {
  LogShipCommand command;
  // LogShipService is looked for next to this program's executable.
  command.program = QString::fromStdString(platform::joinPath(
      QCoreApplication::applicationDirPath().toStdString(), platform::programFileName("LogShipService.exe")));
  // The arguments are an empty first slot, then uid, host, lesson id and the data folder ending in
  // a slash.
  command.arguments = QStringList{QString(), QString::number(uid), m_appHost, QString::number(liveId),
                                  QString::fromStdString(platform::withTrailingSlash(dataFolder.toStdString()))};
  // The login cookie travels in LOGSHIP_LUMUSS rather than among the arguments.
  command.environment.insert("LOGSHIP_LUMUSS", m_cookies.value("lumuss"));
  return command;
}
