#include "httpexchange.h"

#include "connectionpool.h"
#include "platform/finalresponse.h"
#include "platform/stepdeadline.h"
#include "sendqueue.h"
#include "taskfailure.h"

#include <Poco/CountingStream.h>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPHeaderStream.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/NetException.h>
#include <Poco/String.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <array>
#include <optional>

namespace netkernel {
namespace {

constexpr int kDefaultConnectTimeoutMs = 2000;
constexpr int kDefaultReceiveTimeoutMs = 10000;
const Poco::Timespan kSessionKeepAlive(24 * 3600, 0);

int limited(int value, int fallback, int limit) {
  int ms = value > 0 ? value : fallback;
  return limit > 0 ? std::min(ms, limit) : ms;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Texts that go into a header line: no line breaks or other control characters that would end the line
// or start another.
bool safeHeaderText(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

// A field name: visible ASCII characters but the separators.
bool safeFieldName(const std::string& name) {
  static const std::string separators = "()<>@,;:\\\"/[]?={} \t";
  static const auto allowed = [] {
    std::array<bool, 256> table{};
    for (int c = 0x21; c < 0x7F; ++c) table[static_cast<size_t>(c)] = separators.find(static_cast<char>(c)) == std::string::npos;
    for (int c = 0x80; c < 0x100; ++c) table[static_cast<size_t>(c)] = true;
    return table;
  }();
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return allowed[static_cast<unsigned char>(c)]; });
}

RequestTarget parseTarget(const std::string& url) {
  RequestTarget target;
  try {
    target.uri = Poco::URI(url);
  } catch (const Poco::Exception& e) {
    throw TaskFailure(XHttpErrorBadRequest, "Invalid URL: " + e.message());
  }
  const Poco::URI& uri = target.uri;
  const std::string scheme = Poco::toLower(uri.getScheme());
  if (scheme != "http" && scheme != "https") throw TaskFailure(XHttpErrorBadRequest, "Unsupported URL: " + url);
  if (uri.getHost().empty()) throw TaskFailure(XHttpErrorBadRequest, "Invalid URL: " + url);
  target.pathAndQuery = uri.getPathAndQuery();
  if (target.pathAndQuery.empty()) target.pathAndQuery = "/";
  target.origin = scheme + "://" + Poco::toLower(uri.getHost()) + ":" + std::to_string(uri.getPort());
  target.https = scheme == "https";
  return target;
}

// The target of a URL. A worker mostly asks for the URL it had before (callers talk to a few services),
// so the last one parsed on this thread is kept and shared.
std::shared_ptr<const RequestTarget> targetOf(const std::string& url) {
  thread_local std::string lastUrl;
  thread_local std::shared_ptr<const RequestTarget> last;
  if (last && lastUrl == url) return last;
  std::shared_ptr<const RequestTarget> target = std::make_shared<RequestTarget>(parseTarget(url));
  last = target;
  lastUrl = url;
  return target;
}

// Methods whose request may reach the server twice with the effect of once.
bool repeatable(const std::string& method) {
  return method == Poco::Net::HTTPRequest::HTTP_GET || method == Poco::Net::HTTPRequest::HTTP_HEAD ||
         method == Poco::Net::HTTPRequest::HTTP_OPTIONS || method == Poco::Net::HTTPRequest::HTTP_PUT ||
         method == Poco::Net::HTTPRequest::HTTP_DELETE;
}

// Field names and values of every request, made once.
const std::string kUserAgentName = "User-Agent";
const std::string kUserAgentValue = kUserAgent;
const std::string kAcceptName = "Accept";
const std::string kAcceptValue = "*/*";
const std::string kRefererName = "Referer";

const std::string kLateHeader = "No whole reply header in time";

}  // namespace

// Method, URI and version are set by each exchange; emptying drops the fields and the caller's path.
template <>
void ExchangeMessage<Poco::Net::HTTPRequest>::empty(Poco::Net::HTTPRequest& request) {
  static const std::string root = "/";
  request.clear();
  request.setURI(root);
}

template <>
void ExchangeMessage<Poco::Net::HTTPResponse>::empty(Poco::Net::HTTPResponse& response) {
  response.clear();
  response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK);
  response.setVersion(Poco::Net::HTTPMessage::HTTP_1_0);
}

HttpExchange::HttpExchange(TaskControl& control, const ConnectionSettings& settings,
                           const XHttpRequestOptions& options, LogLine log)
    : control_(control), settings_(settings), options_(options), log_(std::move(log)) {}

HttpExchange::~HttpExchange() {
  try {
    finish();
  } catch (...) {
  }
}

void HttpExchange::finish() {
  if (!connection_) return;
  std::unique_ptr<Connection> connection = std::move(connection_);
  const bool whole = body_ && body_->complete();
  body_.reset();
  connection->bind(nullptr, Poco::Timespan());
  finishedConnected_ = connection->connected();
  if (!settings_.pool) return;
  if (whole) settings_.pool->rememberTlsSession(*place_, connection->tlsSession());
  // A connection whose answer came before its body was out may still hold that body's end, or the server
  // may read it as the next request: it never carries another.
  if (whole && !early_.final && fields_.keepAlive(response_.get()) && !control_.stopped() && !control_.expired()) {
    settings_.pool->giveBack(*place_, std::move(connection));
  }
}

void HttpExchange::open(const RequestTarget& target, bool mayReuse) {
  body_.reset();
  connection_.reset();
  if (settings_.proxyHost.empty()) {
    place_ = &target.origin;
  } else {
    proxyPlace_ = target.origin + " via " + settings_.proxyHost + ":" + std::to_string(settings_.proxyPort);
    place_ = &proxyPlace_;
  }
  const Poco::URI& uri = target.uri;
  const int receiveMs = limited(options_.receiveTimeoutMs, kDefaultReceiveTimeoutMs, settings_.maxReceiveTimeoutMs);
  const int connectMs = limited(options_.connectTimeoutMs, kDefaultConnectTimeoutMs, settings_.maxConnectTimeoutMs);
  if (mayReuse && settings_.pool) connection_ = settings_.pool->take(*place_);
  reused_ = connection_ != nullptr;
  if (!connection_) {
    if (target.https) {
      connection_ = std::make_unique<TlsExchangeSession>(uri.getHost(), uri.getPort(), settings_.tls->get());
      if (settings_.pool) connection_->resumeFrom(settings_.pool->tlsSession(*place_));
    } else {
      connection_ = std::make_unique<PlainExchangeSession>(uri.getHost(), uri.getPort());
    }
    Poco::Net::HTTPClientSession& session = connection_->session();
    if (!settings_.proxyHost.empty()) {
      session.setProxy(settings_.proxyHost, static_cast<Poco::UInt16>(settings_.proxyPort));
    }
    session.setKeepAlive(true);
    session.setKeepAliveTimeout(kSessionKeepAlive);  // the pool decides when a connection has waited enough
  }
  receiveTimeout_ = milliseconds(receiveMs);
  connection_->bind(&control_, milliseconds(connectMs));
  if (reused_) {
    connection_->keepTimeout(milliseconds(receiveMs));
  } else {
    connection_->session().setTimeout(milliseconds(connectMs), milliseconds(receiveMs), milliseconds(receiveMs));
  }
}

bool HttpExchange::addCallerFields(Poco::Net::HTTPRequest& request, const RequestTarget& target) const {
  // A new request has no fields yet: each of these is added where setting it would look for it first.
  request.add(kUserAgentName, options_.userAgent.empty() ? kUserAgentValue : options_.userAgent);
  request.add(kAcceptName, kAcceptValue);
  if (!options_.referer.empty()) request.add(kRefererName, options_.referer);
  // The caller's cookies and headers belong to its own origin.
  if (&target != origin_.get() && target.origin != origin_->origin) return false;
  if (options_.cookies.size() == 1) {
    // The usual one cookie: the line setCookies writes, without a collection built for it.
    const auto& cookie = *options_.cookies.begin();
    request.add(Poco::Net::HTTPRequest::COOKIE, cookie.first + "=" + cookie.second);
  } else if (!options_.cookies.empty()) {
    Poco::Net::NameValueCollection cookies;
    for (const auto& cookie : options_.cookies) cookies.add(cookie.first, cookie.second);
    request.setCookies(cookies);
  }
  for (const auto& header : options_.headers) request.set(header.first, header.second);
  return !options_.headers.empty();
}

EarlyReply HttpExchange::takeEarlyReply() {
  if (control_.halted()) return EarlyReply::None;
  Poco::Net::HTTPClientSession& session = connection_->session();
  Poco::Net::HTTPResponse& response = response_.get();
  try {
    while (connection_->replyWaiting()) {
      if (responseRead_) response_.reset();
      responseRead_ = true;
      // A header that came in part is read to its end, as a whole within the receive time-out.
      platform::runWithin(session.socket(), receiveTimeout_, kLateHeader, [&] {
        Poco::Net::HTTPHeaderInputStream head(session);
        try {
          response.read(head);
        } catch (const Poco::Exception&) {
          // What the stream read from failed with (a time-out, a reset), as the session's own reading says.
          if (const Poco::Exception* failure = session.networkException()) failure->rethrow();
          throw;
        }
      });
      if (!platform::isInterimStatus(response.getStatus())) {
        early_.final = true;
        return response.getStatus() >= 300 ? EarlyReply::Stops : EarlyReply::LetsGoOn;
      }
      if (++early_.interims > platform::kMaxInterimReplies) {
        throw platform::EndlessInterimRepliesException("more than " + std::to_string(platform::kMaxInterimReplies) +
                                                       " before the answer");
      }
    }
  } catch (...) {
    early_.failure = std::current_exception();
    return EarlyReply::Stops;
  }
  return EarlyReply::None;
}

bool HttpExchange::trySend(Poco::Net::HTTPRequest& request, const OutgoingBody* body, bool mayRepeat) {
  connection_->resetWritten();
  early_ = EarlyAnswer();
  Poco::Net::HTTPClientSession& session = connection_->session();
  // The server may answer while the body goes out: the connection watches for it from the first write.
  struct ReplyWatch {
    ReplyWatch(Connection& connection, HttpExchange& exchange, bool body) : watched(connection) {
      if (body) watched.watchReply([&exchange] { return exchange.takeEarlyReply(); });
    }
    ~ReplyWatch() { watched.watchReply(nullptr); }
    Connection& watched;
  } watch(*connection_, *this, body != nullptr);
  try {
    std::ostream& out = session.sendRequest(request);
    if (body) body->write(out);
    out.flush();  // the request leaves now, not when the reply is asked for
    // A body that the answer stopped, or whose write failed after it came, is left to that answer.
    if (body && !out.good() && !early_.over()) {
      if (const Poco::Exception* failure = session.networkException()) failure->rethrow();
      throw TaskFailure(XHttpErrorConnectionLost, "Connection closed while sending");
    }
  } catch (const TaskFailure&) {
    throw;
  } catch (const Poco::Exception&) {
    // Nothing of the body left: the server has not got the request, whatever the method.
    if (reused_ && !control_.stopped() && !control_.expired()) {
      Poco::CountingOutputStream header;
      request.write(header);
      if (connection_->written() <= static_cast<int64_t>(header.chars())) return false;
    }
    throw;
  }
  // The wait for the reply is the peer's time (the receive time-out, and the header's bound where there is
  // one): it starts once the body has left this machine, which over a slow uplink takes a while after the
  // last write, bounded by its progress.
  if (body && !early_.over()) {
    awaitSendQueueEmpty(static_cast<int>(session.socket().impl()->sockfd()), receiveTimeout_,
                        [this] { return connection_->replyWaiting(); });
  }
  std::optional<platform::StepDeadline> headerTime;
  if (headerLimited_ && !early_.over()) headerTime.emplace(session.socket(), receiveTimeout_);
  if (reused_ && mayRepeat && !early_.over() && !control_.stopped() && !control_.expired() &&
      !connection_->replyBegins()) {
    if (headerTime) headerTime->throwIfExpired(kLateHeader);
    return false;
  }
  fields_ = ReplyFields();
  if (!early_.over()) {
    if (responseRead_) response_.reset();
    responseRead_ = true;
  }
  try {
    if (early_.failure) std::rethrow_exception(early_.failure);
    if (!early_.final) platform::receiveFinalResponse(session, response_.get());
  } catch (const platform::EndlessInterimRepliesException& e) {
    if (headerTime) headerTime->throwIfExpired(kLateHeader);
    throw TaskFailure(XHttpErrorProtocol, e.displayText());
  } catch (const Poco::Net::MessageException& e) {
    if (headerTime) headerTime->throwIfExpired(kLateHeader);
    // A header POCO refused with more of the reply behind it is a malformed reply. One the peer's close cut
    // short (POCO read all that came, up to the end) is a lost connection, and so, rarely, is a refused line
    // that ended just where one read of the connection did.
    if (connection_->bytesUnread()) throw TaskFailure(XHttpErrorProtocol, e.displayText());
    throw;
  } catch (...) {
    if (headerTime) headerTime->throwIfExpired(kLateHeader);
    throw;
  }
  // A header that a shut-down socket cut short may read as a whole one.
  if (headerTime) headerTime->throwIfExpired(kLateHeader);
  headerTime.reset();
  if (control_.stopped()) throw TaskFailure::cancelled();
  if (control_.expired()) throw TaskFailure::timeout();
  fields_ = ReplyFields(response_.get());
  return true;
}

void HttpExchange::sendAndReceive(const std::string& method, const RequestTarget& target, const OutgoingBody* body) {
  ExchangeMessage<Poco::Net::HTTPRequest> message;
  Poco::Net::HTTPRequest& request = message.get();
  request.setMethod(method);
  request.setURI(target.pathAndQuery);
  request.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
  const bool callerFields = addCallerFields(request, target);
  if (body) {
    // What setContentType and setContentLength64 write; added where no field of the caller's may have the
    // name already, without a look for one.
    using Poco::Net::HTTPMessage;
    std::string length = std::to_string(body->length);
    if (callerFields) {
      request.setContentType(body->contentType);
      request.set(HTTPMessage::CONTENT_LENGTH, length);
    } else {
      if (!body->contentType.empty()) request.add(HTTPMessage::CONTENT_TYPE, body->contentType);
      request.add(HTTPMessage::CONTENT_LENGTH, length);
    }
  }
  const bool mayRepeat = repeatable(method);
  const int attempts = 1 + std::max(0, options_.connectRetries);
  bool mayReuse = true;
  for (int attempt = 1;;) {
    open(target, mayReuse);
    try {
      if (trySend(request, body, mayRepeat)) return;
      // A kept connection the server had closed: once more on a new one.
      mayReuse = false;
      continue;
    } catch (const TaskFailure&) {
      throw;
    } catch (const Poco::Exception&) {
      if (connected() || control_.stopped() || control_.expired() || attempt >= attempts) throw;
      ++attempt;
      if (log_) log_("connect failed, attempt " + std::to_string(attempt) + " of " + std::to_string(attempts));
    }
  }
}

bool HttpExchange::exchange(const std::string& method, const RequestTarget& target, const OutgoingBody* body,
                            std::string& next) {
  sendAndReceive(method, target, body);
  const Poco::Net::HTTPResponse& response = response_.get();
  body_.emplace(*connection_, response, fields_, method == Poco::Net::HTTPRequest::HTTP_HEAD);

  if (method != Poco::Net::HTTPRequest::HTTP_GET || options_.followRedirects != 1) return false;
  if (!isRedirect(response.getStatus()) || !response.has("Location")) return false;
  try {
    Poco::URI redirected = target.uri;
    redirected.resolve(response.get("Location"));
    next = redirected.toString();
  } catch (const Poco::Exception& e) {
    throw TaskFailure(XHttpErrorProtocol, "Invalid redirect: " + e.message());
  }
  return true;
}

void HttpExchange::send(const std::string& method, const std::string& url, const OutgoingBody* body) {
  for (const auto& header : options_.headers) {
    if (!safeFieldName(header.first) || !safeHeaderText(header.second)) {
      throw TaskFailure(XHttpErrorBadRequest, "Invalid header: " + header.first);
    }
  }
  for (const auto& cookie : options_.cookies) {
    if (!safeFieldName(cookie.first) || !safeHeaderText(cookie.second) ||
        cookie.second.find(';') != std::string::npos) {
      throw TaskFailure(XHttpErrorBadRequest, "Invalid cookie: " + cookie.first);
    }
  }
  if (!safeHeaderText(options_.userAgent) || !safeHeaderText(options_.referer) ||
      (body && !safeHeaderText(body->contentType))) {
    throw TaskFailure(XHttpErrorBadRequest, "Invalid header text");
  }

  origin_ = targetOf(url);
  target_ = origin_;
  for (int redirects = 0;; ++redirects) {
    std::string next;
    if (!exchange(method, *target_, body, next)) return;
    if (redirects >= kMaxRedirects) throw TaskFailure(XHttpErrorProtocol, "Too many redirects");
    target_ = targetOf(next);
    if (log_) log_("redirected to " + next);
  }
}

}  // namespace netkernel
