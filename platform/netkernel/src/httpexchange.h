#pragma once

#include "connectionsettings.h"
#include "exchangesession.h"
#include "netkernel/asynchttp.h"
#include "replybody.h"
#include "taskcontrol.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace netkernel {

// A URL as exchanges use it: parsed once, with what each request and the connection pool take from it.
struct RequestTarget {
  Poco::URI uri;
  std::string pathAndQuery;  // "/" for none
  std::string origin;        // scheme://host:port in lower case: requests to one origin may share connections
  bool https = false;
};

// A message (request or reply) of an exchange. Each thread keeps one of each kind for its exchanges:
// emptied for the next, it keeps the room of its fields, which a new message would allocate again field
// by field. An exchange that finds the thread's one in use (one started within a callback of another on
// the same thread) gets a message of its own. Either way a reply starts as a new one would (a request gets
// its method, URI and version from the exchange), and nothing of either (cookies) stays behind once it is
// given up.
template <class Message>
class ExchangeMessage {
 public:
  ExchangeMessage() {
    Kept& kept = keptOfThread();
    if (kept.busy) {
      own_.emplace();
      message_ = &*own_;
      return;
    }
    kept.busy = true;
    kept_ = &kept;
    message_ = &kept.message;
  }
  ~ExchangeMessage() {
    if (!kept_) return;
    empty(kept_->message);
    kept_->busy = false;
  }
  ExchangeMessage(const ExchangeMessage&) = delete;
  ExchangeMessage& operator=(const ExchangeMessage&) = delete;

  Message& get() { return *message_; }
  const Message& get() const { return *message_; }
  // Back to what a new message is.
  void reset() { empty(*message_); }

 private:
  struct Kept {
    Message message;
    bool busy = false;
  };
  static Kept& keptOfThread() {
    thread_local Kept kept;
    return kept;
  }
  static void empty(Message& message);

  Kept* kept_ = nullptr;
  std::optional<Message> own_;
  Message* message_ = nullptr;
};

template <>
void ExchangeMessage<Poco::Net::HTTPRequest>::empty(Poco::Net::HTTPRequest& request);
template <>
void ExchangeMessage<Poco::Net::HTTPResponse>::empty(Poco::Net::HTTPResponse& response);

// A request body: its type, its exact length, and a writer that puts that many bytes into the stream.
// The type is the sender's, which keeps it while the body goes out.
struct OutgoingBody {
  const std::string& contentType;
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
// to the pool unless the server closes it, or its answer came before the body was out.
//
// The server may answer while the body still goes out, as curl has it: interim replies are read past, a
// final answer of 300 and above (a server that refuses the body, a proxy that wants a login) ends the
// sending and is the reply, and a 2xx lets the rest of the body go. A write that fails after a final answer
// came leaves the exchange to that answer.
class HttpExchange {
 public:
  using LogLine = std::function<void(const std::string&)>;

  HttpExchange(TaskControl& control, const ConnectionSettings& settings, const XHttpRequestOptions& options,
               LogLine log);
  ~HttpExchange();
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  // Bounds each reply's header as a whole by the receive time-out, however slowly the server sends it: for
  // tasks without a whole-time limit, whose bodies may come as slowly as they like.
  void limitHeaderTime() { headerLimited_ = true; }

  // Returns when the final reply's header has arrived.
  void send(const std::string& method, const std::string& url, const OutgoingBody* body);

  const Poco::Net::HTTPResponse& response() const { return response_.get(); }
  // The final reply's Content-Type (empty when it has none).
  const std::string& contentType() const { return fields_.contentType(); }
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
  void open(const RequestTarget& target, bool mayReuse);
  // One request; true when it was answered by a redirect to follow (next set to its URL).
  bool exchange(const std::string& method, const RequestTarget& target, const OutgoingBody* body, std::string& next);
  // Sends the request and reads the reply's header, on a new connection again where that is safe.
  void sendAndReceive(const std::string& method, const RequestTarget& target, const OutgoingBody* body);
  // False when a kept connection ended before the reply began and the request may be sent again.
  bool trySend(Poco::Net::HTTPRequest& request, const OutgoingBody* body, bool mayRepeat);
  // True when the caller's own header fields went in.
  bool addCallerFields(Poco::Net::HTTPRequest& request, const RequestTarget& target) const;
  // Reads the reply heads that came while the body goes out (the connection asks when reply bytes wait).
  EarlyReply takeEarlyReply();

  TaskControl& control_;
  const ConnectionSettings& settings_;
  const XHttpRequestOptions& options_;
  LogLine log_;
  std::shared_ptr<const RequestTarget> origin_;  // as the caller asked
  std::shared_ptr<const RequestTarget> target_;  // of the request under way (a redirect's)
  const std::string* place_ = nullptr;  // where its connection leads: the target's origin, or proxyPlace_
  std::string proxyPlace_;
  std::unique_ptr<Connection> connection_;
  bool reused_ = false;
  bool finishedConnected_ = false;
  bool headerLimited_ = false;
  Poco::Timespan receiveTimeout_;  // of the connection in use
  ExchangeMessage<Poco::Net::HTTPResponse> response_;
  bool responseRead_ = false;  // response_ holds a reply and must be emptied before the next one is read
  // The reply as far as it came while the request's body went out: interim replies read past, the final
  // answer's header (in response_), or why it could not be read.
  struct EarlyAnswer {
    int interims = 0;
    bool final = false;
    std::exception_ptr failure;
    bool over() const { return final || failure; }
  };
  EarlyAnswer early_;
  ReplyFields fields_;
  std::optional<ReplyBody> body_;
};

}  // namespace netkernel
