#pragma once

#include "httpagent/ixhttpnetworkevent.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <string>
#include <unordered_map>

class LumAnswerPort;

// The classroom API manager's link to httpagent: it sends requests and transfers with the request
// cookies, and hands every answer to the notification centre as (id, code, text), which delivers it to
// the id's observers on the GUI thread. A server answer 99 (the account signed in elsewhere) goes to the
// remote-login observers instead, with the request's id as the code.
//
// Answers come on the network core's threads. They reach the adapter through its answer port, which
// outlives the adapter: an answer that arrives after the adapter was destroyed (at exit, say) is dropped
// there, and destroying the adapter waits for an answer being delivered on another thread.
class LumMessageAdapter : public QObject, public IXHttpNetworkEvent {
  Q_OBJECT

 public:
  explicit LumMessageAdapter(QObject* parent = nullptr);
  ~LumMessageAdapter() override;

  void request(int id, const QString& url, const QString& body, bool flag);
  // The task id in decimal, "0" when nothing started.
  QString download(const QString& url, const QString& filePath, const QVariantMap& options);
  QString upload(const QString& url, const QString& filePath, const QVariantMap& options);

  // A name already present keeps its value.
  void insertCookie(const std::string& name, const std::string& value);
  void clearCookies();
  const std::unordered_map<std::string, std::string>& requestCookies() const { return m_requestCookies; }

  /* IXHttpNetworkEvent */
  void onHttpResponse(int handlerId, int errNo, const std::string& data) override;
  // One info line of at most 4095 characters, secrets masked.
  void HttpLogging(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));

 private:
  std::unordered_map<std::string, std::string> m_requestCookies;
  LumAnswerPort* m_port;  // not owned: it stays for answers still on their way
};
