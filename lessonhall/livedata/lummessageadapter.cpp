#include "lummessageadapter.h"

#include "cnotificationcenter.h"
#include "httpagent/httpagent.h"
#include "logline.h"
#include "lumanswerport.h"
#include "lumrequestids.h"
#include "platform/plaintext.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

#include <cstdarg>

namespace {

// Server answer of a request whose account has signed in elsewhere.
constexpr int kRemoteLoginAnswer = 99;

// The most of a line of the request library that the log takes.
constexpr size_t kLongestHttpLogLine = 4095;

std::string optionsText(const QVariantMap& options) {
  return QJsonDocument(QJsonObject::fromVariantMap(options)).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

LumMessageAdapter::LumMessageAdapter(QObject* parent) : QObject(parent), m_port(LumAnswerPort::open(this)) {}

LumMessageAdapter::~LumMessageAdapter() { m_port->close(); }

void LumMessageAdapter::request(int id, const QString& url, const QString& body, bool flag) {
  AsyncHttpRequest(m_port, id, url.toStdString(), body.toStdString(), m_requestCookies, flag);
}

QString LumMessageAdapter::download(const QString& url, const QString& filePath, const QVariantMap& options) {
  const QFileInfo file(filePath);
  const int taskId = StartDownload(m_port, LUM_HTTP_ID_DOWNLOAD, url.toStdString(), file.absolutePath().toStdString(),
                                   file.fileName().toStdString(), optionsText(options));
  return QString::number(taskId);
}

QString LumMessageAdapter::upload(const QString& url, const QString& filePath, const QVariantMap& options) {
  const int taskId =
      StartUpload(m_port, LUM_HTTP_ID_UPLOAD, url.toStdString(), filePath.toStdString(), optionsText(options));
  return QString::number(taskId);
}

void LumMessageAdapter::insertCookie(const std::string& name, const std::string& value) {
  m_requestCookies.insert({name, value});
}

void LumMessageAdapter::clearCookies() { m_requestCookies.clear(); }

void LumMessageAdapter::onHttpResponse(int handlerId, int errNo, const std::string& data) {
  const QString text = QString::fromStdString(data);
  if (errNo == kRemoteLoginAnswer) {
    LUM_LOG_INFO("LumMessageAdapter", "onHttpResponse code==99, id=", __LINE__) << handlerId;
    CNotificationCenter::post(LUM_HTTP_ID_REMOTE_LOGIN, handlerId, text);
    return;
  }
  CNotificationCenter::post(handlerId, errNo, text);
}

void LumMessageAdapter::HttpLogging(int, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::string text = platform::formatText(format, arguments);
  va_end(arguments);
  // httpagent, the only writer of these lines, masks each outside text (URL, body, failure, the core's
  // own lines) before it puts the line together: masking the whole line again would read a body cut inside
  // a secret's string on into the line's own ", times:N" and mask that too. Cutting a masked text shows
  // no more of a secret than the masked text does.
  if (text.size() > kLongestHttpLogLine) text.resize(kLongestHttpLogLine);
  LUM_LOG_INFO("HTTP", "HttpLogging", __LINE__) << QString::fromStdString(text);
}
