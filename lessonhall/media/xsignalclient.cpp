/*
 * Keeps one signalling wrapper per process behind a mutex: instance() makes it on the first
 * request with the application id, and cleanup() deletes it and clears the pointer, so a later
 * instance() makes a new one. Every operation first checks the SDK handle and answers false, or an
 * empty text, when there is none. With a handle, each operation turns its strings into byte arrays
 * that live through the call and hands the SDK pointer and length pairs. joinChannel records the
 * channel name, so leaveChannel needs no argument.
 */
#include "xsignalclient.h"

#include "csinglecallback.h"
#include "logline.h"

#include "signalsdk/signalsdk.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

namespace {

XSignalClient* g_client = nullptr;
QMutex g_clientMutex;

// Passed as the last two login arguments.
constexpr int kLoginRetrySeconds = 30;
constexpr int kLoginRetries = 3;

}  // namespace

XSignalClient* XSignalClient::instance(const QString& appId) {
  QMutexLocker lock(&g_clientMutex);
  if (!g_client) g_client = new XSignalClient(appId);
  return g_client;
}

void XSignalClient::cleanup() {
  QMutexLocker lock(&g_clientMutex);
  delete g_client;
  g_client = nullptr;
}

XSignalClient::XSignalClient(const QString& appId) : m_appId(appId) {}

// The SDK is released only while a callback object exists. Both pointers are then cleared.
XSignalClient::~XSignalClient() {
  if (m_pCallBack) {
    if (m_pSdk) m_pSdk->release();
    delete m_pCallBack;
  }
  m_pSdk = nullptr;
  m_pCallBack = nullptr;
}

bool XSignalClient::login(const QString& account) {
  if (!m_pSdk) return false;
  m_account = account;
  // The arrays must outlive the login call, because the SDK gets pointers into them with the
  // lengths given explicitly.
  const QByteArray appId = m_appId.toUtf8();
  const QByteArray name = m_account.toUtf8();
  const QByteArray token = m_token.toUtf8();
  m_pSdk->login(appId.constData(), size_t(appId.size()), name.constData(), size_t(name.size()), token.constData(),
                size_t(token.size()), 0, "", 0, kLoginRetrySeconds, kLoginRetries);
  return true;
}

bool XSignalClient::joinChannel(const QString& channel) {
  if (!m_pSdk) return false;
  const QByteArray name = channel.toUtf8();
  m_pSdk->channelJoin(name.constData(), size_t(name.size()));
  // Recorded after the join request is made. leaveChannel leaves the name joined last, whatever
  // later joins did.
  m_channelName = channel;
  return true;
}

bool XSignalClient::leaveChannel() {
  if (!m_pSdk) return false;
  const QByteArray name = m_channelName.toUtf8();
  m_pSdk->channelLeave(name.constData(), size_t(name.size()));
  return true;
}

bool XSignalClient::logout() {
  if (m_pSdk) m_pSdk->logout();
  return false;
}

bool XSignalClient::sendChannelMessage(const QString& channel, const QString& message) {
  if (!m_pSdk) return false;
  LUM_LOG_DEBUG("XSignalClient", "sendChannelMessage", __LINE__) << message;
  const QByteArray name = channel.toLatin1();
  const QByteArray text = message.toLatin1();
  // Passed with its length, which is sizeof minus the terminating zero: 10 bytes.
  static const char kMessageId[] = "ChannelMsg";
  m_pSdk->messageChannelSend(name.constData(), size_t(name.size()), text.constData(), size_t(text.size()), kMessageId,
                             sizeof(kMessageId) - 1);
  return true;
}

QString XSignalClient::sdkVersion() {
  if (!m_pSdk) return QString();
  return QStringLiteral("SDKVERSION: ") + QString::number(m_pSdk->getSdkVersion());
}
