/*
 * Turns the long connection's callbacks into notification-centre posts and retries after a failed
 * sign request. onScsData parses a pushed batch and keeps only items whose to_liveid matches the
 * manager's current lesson and whose msg_id differs from the last accepted one. Each kept item is
 * posted under its sig_no, with its data object as compact JSON. A sign failure (error code 6)
 * doubles the process-wide delay and arms the single-shot timer on the handler's thread;
 * onConnected resets the delay and stops the timer. When the timer fires, onReconnectScsServer
 * disconnects and reconnects with the live id and role stored by rememberConnection, so that call
 * must come first; otherwise both are 0.
 */
#include "xlivestreamscseventhandler.h"

#include "cnotificationcenter.h"
#include "jsonreading.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "platform/secretmask.h"
#include "platform/outsidejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTimer>

namespace {

// A text for the log: whatever secret it names is masked.
QString masked(const std::string& text) { return QString::fromStdString(platform::maskSecretsInText(text)); }

// An element of a pushed batch: the object its text holds, or an empty object.
QJsonObject itemOf(const QJsonValue& element) {
  // Elements are taken as strings holding JSON text; an element that is already an object or a
  // number gives an empty object rather than an item.
  if (!element.isString()) return QJsonObject();
  return platform::readOutsideJson(element.toString().toUtf8()).object();
}

}  // namespace

// Static and atomic, so every handler in the process shares one backoff step, and callbacks on any
// thread may read and change it.
std::atomic<int> XLiveStreamScsEventHandler::s_reconnectDelayMs{XLiveStreamScsEventHandler::kFirstReconnectDelayMs};

// The handler is a QObject child of the manager and the timer a child of the handler, so Qt
// deletes both with the manager. The timer is single-shot, so each failure arms at most one
// attempt.
XLiveStreamScsEventHandler::XLiveStreamScsEventHandler(LUMLiveNetMgr* manager)
    : QObject(manager), m_pManager(manager), m_pReconnectTimer(new QTimer(this)) {
  m_pReconnectTimer->setObjectName("scsReconnectTimer");
  m_pReconnectTimer->setSingleShot(true);
  connect(m_pReconnectTimer, &QTimer::timeout, this, &XLiveStreamScsEventHandler::onReconnectScsServer);
}

XLiveStreamScsEventHandler::~XLiveStreamScsEventHandler() = default;

void XLiveStreamScsEventHandler::rememberConnection(int liveId, int role) {
  m_liveId = liveId;
  m_role = role;
}

void XLiveStreamScsEventHandler::onConnected() {
  // This puts the backoff back at its first step. The timer stop is queued to the handler's thread
  // because this callback may come on the connection's thread, and a QTimer may only be stopped
  // from its own thread.
  s_reconnectDelayMs = kFirstReconnectDelayMs;
  // A retry still pending would only tear the standing connection down.
  QMetaObject::invokeMethod(
      this, [this] { m_pReconnectTimer->stop(); }, Qt::AutoConnection);
  CNotificationCenter::post(LUM_SCS_ID_CONNECTED, 0, "-1");
}

void XLiveStreamScsEventHandler::onDisconnected() {
  LUM_LOG_WARNING("SCS", "onDisconnected", __LINE__) << "[SCS_STATE] SCS_DISCONNECTED";
  CNotificationCenter::post(LUM_SCS_ID_DISCONNECTED, 0, "-1");
}

void XLiveStreamScsEventHandler::onScsData(uint64_t, const std::string& data) {
  const QJsonArray batch = platform::readOutsideJson(QByteArray::fromStdString(data)).array();
  // Without a manager the current lesson reads as 0, so only items whose to_liveid reads as 0
  // pass.
  const int liveId = m_pManager ? m_pManager->liveId() : 0;
  for (int i = 0; i < batch.size(); ++i) {
    const QJsonObject item = itemOf(batch.at(i));
    if (livejson::variantInt(item.value("to_liveid")) != liveId) {
      LUM_LOG_INFO("XLiveStreamScsEventHandler", "onScsData", __LINE__) << "Error liveId";
      continue;
    }
    // Only back-to-back repeats are caught, since one id is remembered. For example, a batch with
    // msg_id 7, 7, 8, 7 posts 7, then 8, then 7 again.
    const quint32 msgId = static_cast<quint32>(livejson::variantUInt(item.value("msg_id")));
    if (msgId == m_lastMsgId) {
      // Only the repeated item is dropped: the items after it in the batch are new signals.
      LUM_LOG_INFO("SCS", "onScsData", __LINE__) << QString("repeat msg_id=%1").arg(m_lastMsgId) << masked(data);
      continue;
    }
    m_lastMsgId = msgId;
    const int id = livejson::variantInt(item.value("sig_no"));
    const QJsonObject payload = item.value("data").toObject();
    // The item is serialised again, so a listener gets only the data object and not the envelope;
    // a missing or non-object data field posts "{}".
    const QString value = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    LUM_LOG_INFO("SCS", "onScsData", __LINE__) << masked(data);
    CNotificationCenter::post(id, 0, value);
  }
}

void XLiveStreamScsEventHandler::onQualityLevel(int level) {
  CNotificationCenter::post(LUM_SCS_ID_QUALITY_LEVEL, 0, QString::number(static_cast<quint32>(level)));
}

void XLiveStreamScsEventHandler::onScsError(int code, const std::string& text) {
  // Codes 1 and 5 are reported as a disconnect, code 6 as a sign failure with a retry; any other
  // code is only logged below.
  switch (code) {
    case 1:
    case 5:
      CNotificationCenter::post(LUM_SCS_ID_DISCONNECTED, 0, "-1");
      break;
    case 6: {
      CNotificationCenter::post(LUM_SCS_ID_GET_SIGN_FAILED, 0, "0");
      // Read and doubled at once, so failures reported on different threads each get their own step.
      int delay = s_reconnectDelayMs.load();
      // delay keeps the value read before doubling, and that is what this failure waits; the loop
      // reads again if another thread changed the value first. Starting from 2000, failures wait
      // 2000, 4000, … 64000, then 120000 (the min of 128000 and the cap), and stay at 120000.
      while (!s_reconnectDelayMs.compare_exchange_weak(
          delay, delay < kMaxReconnectDelayMs ? std::min(delay * 2, kMaxReconnectDelayMs) : delay)) {
      }
      scheduleReconnect(delay);
      break;
    }
    default:
      break;
  }
  // Every error, whatever its code, is logged with any secret in its text masked.
  LUM_LOG_WARNING("SCS", "onScsError", __LINE__) << masked(text);
}

void XLiveStreamScsEventHandler::onScsLogging(const std::string& text) {
  LUM_LOG_INFO("SCS", "onScsLogging", __LINE__) << masked(text);
}

void XLiveStreamScsEventHandler::scheduleReconnect(int delayMs) {
  // The start is queued to the handler's thread because the timer lives there. Starting a running
  // QTimer restarts it, so only the latest delay counts.
  QMetaObject::invokeMethod(
      this, [this, delayMs] { m_pReconnectTimer->start(delayMs); }, Qt::AutoConnection);
}

void XLiveStreamScsEventHandler::onReconnectScsServer() {
  // The disconnect is called on the manager class itself and comes first, so whatever connection
  // stands is dropped before the new one is made.
  if (!m_pManager) return;
  LUMLiveNetMgr::disconnectScsServer();
  m_pManager->connectToScsServer(m_liveId, m_role);
}
