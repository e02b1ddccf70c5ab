#pragma once

#include "connectionsettings.h"
#include "exchangesession.h"
#include "netkernel/asynchttp.h"
#include "replybody.h"
#include "taskcontrol.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace netkernel {

// A request body: its type, its exact length, and a writer that puts that many bytes into the stream.
struct OutgoingBody {
  std::string contentType;
  int64_t length = 0;
  std::function<void(std::ostream&)> write;
};

// One HTTP(S) exchange of a task: takes a kept-alive connection to the place from the pool or connects
// (with the options' retries), sends the request with the caller's cookies and headers, follows the
// redirects of a GET, and gives the final reply's header and body. The caller's cookies and headers go
// only to the origin of the URL it asked for. Failures are thrown; TaskControl stops wake every wait.
//
// A kept-alive connection that fails before the first byte of the reply (the server closed it meanwhile)
// is replaced by a new one and the request sent again, when that is safe: a method without side effects
// twice, or when no byte of the body had left. Once the whole reply was read, the connection goes back
// to the pool unless the server closes it.
class HttpExchange {
 public:
  using LogLine = std::function<void(const std::string&)>;

  HttpExchange(TaskControl& control, const ConnectionSettings& settings, const XHttpRequestOptions& options,
               LogLine log);
  ~HttpExchange();
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  // Returns when the final reply's header has arrived.
  void send(const std::string& method, const std::string& url, const OutgoingBody* body);

  const Poco::Net::HTTPResponse& response() const { return response_; }
  // Once the reply has been read: hands the connection back to the pool when the whole reply came and
  // the server keeps it open, else closes it. Also done by the destructor.
  void finish();
  ReplyBody& body() { return *body_; }
  // True when the session in use got its connection (before that, failures are connect failures).
  bool connected() const { return connection_ ? connection_->connected() : finishedConnected_; }
  // True when the last request went over a connection kept from an earlier one; whether its TLS
  // handshake resumed an earlier session.
  bool reusedConnection() const { return reused_; }
  bool resumedTls() const { return connection_ && connection_->resumed(); }

  static constexpr int kMaxRedirects = 5;

 private:
  // A connection to the place of uri: a kept one when allowed and there is one, else a new one.
  void open(const Poco::URI& uri, bool mayReuse);
  // One request; true when it was answered by a redirect to follow (target set).
  bool exchange(const std::string& method, const Poco::URI& uri, const OutgoingBody* body, Poco::URI& target);
  // Sends the request and reads the reply's header, on a new connection again where that is safe.
  void sendAndReceive(const std::string& method, const Poco::URI& uri, const OutgoingBody* body);
  // False when a kept connection ended before the reply began and the request may be sent again.
  bool trySend(Poco::Net::HTTPRequest& request, const OutgoingBody* body, bool mayRepeat);
  void addCallerFields(Poco::Net::HTTPRequest& request, const Poco::URI& uri) const;

  TaskControl& control_;
  const ConnectionSettings& settings_;
  const XHttpRequestOptions& options_;
  LogLine log_;
  Poco::URI origin_;
  std::string place_;
  std::unique_ptr<Connection> connection_;
  bool reused_ = false;
  bool finishedConnected_ = false;
  Poco::Net::HTTPResponse response_;
  std::unique_ptr<ReplyBody> body_;
};

}  // namespace netkernel
