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

// One HTTP(S) exchange of a task: connects (with the options' retries), sends the request with the
// caller's cookies and headers, follows the redirects of a GET, and gives the final reply's header and
// body. The caller's cookies and headers go only to the origin of the URL it asked for. Failures are
// thrown; TaskControl stops wake every wait.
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
  ReplyBody& body() { return *body_; }
  // True when the session in use got its connection (before that, failures are connect failures).
  bool connected() const { return source_ && source_->connected(); }

  static constexpr int kMaxRedirects = 5;

 private:
  void open(const Poco::URI& uri);
  // One request on the open session; true when it was answered by a redirect to follow (target set).
  bool exchange(const std::string& method, const Poco::URI& uri, const OutgoingBody* body, Poco::URI& target);
  void connectAndSend(const std::string& method, const Poco::URI& uri, const OutgoingBody* body);
  void addCallerFields(Poco::Net::HTTPRequest& request, const Poco::URI& uri) const;

  TaskControl& control_;
  const ConnectionSettings& settings_;
  const XHttpRequestOptions& options_;
  LogLine log_;
  Poco::URI origin_;
  std::unique_ptr<Poco::Net::HTTPClientSession> session_;
  ReplySource* source_ = nullptr;
  Poco::Net::HTTPResponse response_;
  std::unique_ptr<ReplyBody> body_;
};

}  // namespace netkernel
