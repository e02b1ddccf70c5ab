/*
 * Process-wide hub between the notification centre and the classroom window. Init registers the
 * window and subscribes to the snapshot reply and the two connection events. A snapshot reply is
 * handed to the window's DoRecover. A disconnect sets m_bNetDown and polls the machine's network
 * every 2000 ms, counting failures in m_iNetBadCnt. After two failures the weak timer runs, and a
 * later reconnect calls OnRecover to pull the snapshot again.
 */
#include "ximagefactory.h"

#include "cnotificationcenter.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "signalpayload.h"
#include "xglobaldata.h"
#include "ximagegenerator.h"
#include "ximageinfo.h"
#include "ximageinterface.h"

#include "platform/netadapters.h"
#include "platform/maskedtext.h"
#include "platform/secretmask.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

// The mutex guards only creation. The QPointer empties if the application object deletes the
// factory, so the next call builds a fresh one.
xImageFactory* xImageFactory::instance() {
  static QMutex mutex;
  static QPointer<xImageFactory> factory;
  QMutexLocker lock(&mutex);
  // Goes with the application object, so its timers never outlive the event loop's owner.
  if (!factory) factory = new xImageFactory(QCoreApplication::instance());
  return factory;
}

xImageFactory::xImageFactory(QObject* parent) : QObject(parent) {
  m_pCheckTimer = new QTimer(this);
  m_pCheckTimer->setObjectName(QStringLiteral("netCheckTimer"));
  m_pCheckTimer->setSingleShot(true);
  m_pCheckTimer->setInterval(kNetDownAfterWeakMs);
  connect(m_pCheckTimer, &QTimer::timeout, this, &xImageFactory::OnCheckTimer);
}

void xImageFactory::forget(xImageInterface* imageObject) {
  if (m_pImageObject == imageObject) m_pImageObject = nullptr;
}

// Observers are registered on every Init call. Only a non-null receiver replaces the record and
// stamps it with the live id and the user id; a null one keeps the old record.
void xImageFactory::Init(xImageInterface* imageObject) {
  m_pImageObject = imageObject;
  if (!m_pGenerator) {
    m_pGenerator = new xImageGenerator(this);
    m_pGenerator->initDefaults();
  }
  // Also when a snapshot was applied before (which made the generator): the centre takes a pair once.
  for (int id : {LUM_HTTP_ID_GET_IMAGEINFO, LUM_SCS_ID_CONNECTED, LUM_SCS_ID_DISCONNECTED})
    CNotificationCenter::instance()->addObserver(id, this);
  LUM_LOG_INFO("xImageFactory", "Init", __LINE__) << " m_pImageObject=" << static_cast<void*>(imageObject);
  if (!imageObject) return;
  delete m_pImageInfo;
  m_pImageInfo = new xImageInfo(this);
  const XGlobalData* data = XGlobalData::instance();
  m_pImageInfo->liveId = data->getLiveIdString();
  m_pImageInfo->toUid = QString::number(data->getCurUserInfo().uid);
}

void xImageFactory::pullImage() {
  const XGlobalData* data = XGlobalData::instance();
  LUMLiveNetMgr::instance()->getImage(static_cast<qint64>(data->getLiveIdString().toULongLong()),
                                      static_cast<qint64>(data->getCurUserInfo().uid), 0);
}

// merge returns the generator's own document, and the record keeps its own copy of it. If Init
// never ran, the record is created without a live id or user id.
void xImageFactory::applySnapshot(const QJsonObject& snapshot) {
  if (!m_pGenerator) {
    m_pGenerator = new xImageGenerator(this);
    m_pGenerator->initDefaults();
  }
  const QJsonObject& document = m_pGenerator->merge(snapshot);
  if (!m_pImageInfo) m_pImageInfo = new xImageInfo(this);
  m_pImageInfo->setJson(document);
  m_pImageInfo->Print();
}

void xImageFactory::notified(int notificationId, int ret, QString value) {
  XGlobalData* data = XGlobalData::instance();
  if (notificationId == LUM_HTTP_ID_GET_IMAGEINFO) {
    LUM_LOG_INFO("xImageFactory", "notified", __LINE__)
        << " LUM_HTTP_ID_GET_IMAGEINFO m_pImageObject=" << static_cast<void*>(m_pImageObject) << "ret=" << ret;
    // A failed reply, or one with no window to receive it, is dropped.
    if (ret != 0 || !m_pImageObject) return;
    const QString content = SignalPayload::parse(QString::fromLocal8Bit(value.toLocal8Bit())).text("content");
    LUM_LOG_INFO("xImageFactory", "notified", __LINE__) << "snapshot content" << platform::maskedForLog(content);
    m_pImageObject->DoRecover(content);
  } else if (notificationId == LUM_SCS_ID_CONNECTED) {
    LUM_LOG_INFO("xImageFactory", "notified", __LINE__) << " LUM_SCS_ID_CONNECTED" << " m_iNetBadCnt=" << m_iNetBadCnt;
    data->scsConnected = 1;
    emit sigNetReconnected();
    // A reconnect with no recorded drop stops here, and so does one after OnNetBadTimer found the
    // network up.
    if (!m_bNetDown) return;
    m_iNetBadCnt = 0;
    m_bNetDown = false;
    // Example: a drop, then a reconnect at 3 s, finds the poll still running, so the poll is
    // stopped and nothing is pulled. After failed checks at 2 s and 4 s the poll has stopped, so a
    // reconnect calls OnRecover.
    if (m_pNetTimer && m_pNetTimer->isActive()) m_pNetTimer->stop();
    else OnRecover();
  } else if (notificationId == LUM_SCS_ID_DISCONNECTED) {
    LUM_LOG_INFO("xImageFactory", "notified", __LINE__) << " LUM_SCS_ID_DISCONNECTED";
    data->scsConnected = 0;
    // Further disconnects while already down are ignored.
    if (m_bNetDown) return;
    emit sigNetDown();
    m_bNetDown = true;
    m_iNetBadCnt = 0;
    if (!m_pNetTimer) {
      m_pNetTimer = new QTimer(this);
      m_pNetTimer->setObjectName(QStringLiteral("netBadTimer"));
      m_pNetTimer->setInterval(kNetCheckMs);
      connect(m_pNetTimer, &QTimer::timeout, this, &xImageFactory::OnNetBadTimer);
    }
    if (!m_pNetTimer->isActive()) m_pNetTimer->start();
  }
}

void xImageFactory::OnNetBadTimer() {
  // The machine's network is up, so the drop is cleared here. The later reconnect then only emits
  // sigNetReconnected and pulls nothing.
  if (platform::networkConnected()) {
    // The machine's network is there: the service is what went away, and the reconnect will say so.
    m_bNetDown = false;
    m_iNetBadCnt = 0;
    if (m_pNetTimer) m_pNetTimer->stop();
    return;
  }
  ++m_iNetBadCnt;
  // Exactly two failures mark the network weak. The poll stops, so the count stays at 2.
  if (m_iNetBadCnt == 2) {
    emit sigNetWeak();
    m_pCheckTimer->start();
    if (m_pNetTimer) m_pNetTimer->stop();
  }
}

void xImageFactory::OnCheckTimer() {
  // A reconnect resets the count to 0 without stopping this timer, and that reset is what
  // suppresses the down signal here.
  if (m_iNetBadCnt == 0) return;
  LUM_LOG_WARNING("xImageFactory", "OnCheckTimer", __LINE__) << " Net Down";
  emit sigNetDown();
}

void xImageFactory::OnRecover() {
  LUM_LOG_INFO("xImageFactory", "OnRecover", __LINE__) << "OnRecover";
  if (m_pImageInfo) m_pImageInfo->Print();
  emit sigNetRecover();
  // The reply arrives later through notified, as the image info reply.
  pullImage();
}
