#include "httpexchange.h"

#include "connectionpool.h"
#include "taskfailure.h"

#include <Poco/CountingStream.h>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/String.h>
#include <Poco/Timespan.h>

#include <algorithm>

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

bool safeFieldName(const std::string& name) {
  static const std::string separators = "()<>@,;:\\\"/[]?={} \t";
  return !name.empty() && safeHeaderText(name) &&
         name.find_first_of(separators) == std::string::npos;
}

Poco::URI parseUrl(const std::string& url) {
  Poco::URI uri;
  try {
    uri = Poco::URI(url);
  } catch (const Poco::Exception& e) {
    throw TaskFailure(XHttpErrorBadRequest, "Invalid URL: " + e.message());
  }
  const std::string scheme = Poco::toLower(uri.getScheme());
  if (scheme != "http" && scheme != "https") throw TaskFailure(XHttpErrorBadRequest, "Unsupported URL: " + url);
  if (uri.getHost().empty()) throw TaskFailure(XHttpErrorBadRequest, "Invalid URL: " + url);
  return uri;
}

// Where a connection leads: requests to the same place may share it.
std::string placeOf(const Poco::URI& uri, const ConnectionSettings& settings) {
  std::string place = Poco::toLower(uri.getScheme()) + "://" + Poco::toLower(uri.getHost()) + ":" +
                      std::to_string(uri.getPort());
  if (!settings.proxyHost.empty()) place += " via " + settings.proxyHost + ":" + std::to_string(settings.proxyPort);
  return place;
}

// Methods whose request may reach the server twice with the effect of once.
bool repeatable(const std::string& method) {
  return method == Poco::Net::HTTPRequest::HTTP_GET || method == Poco::Net::HTTPRequest::HTTP_HEAD ||
         method == Poco::Net::HTTPRequest::HTTP_OPTIONS || method == Poco::Net::HTTPRequest::HTTP_PUT ||
         method == Poco::Net::HTTPRequest::HTTP_DELETE;
}

bool sameOrigin(const Poco::URI& a, const Poco::URI& b) {
  return Poco::icompare(a.getScheme(), b.getScheme()) == 0 && Poco::icompare(a.getHost(), b.getHost()) == 0 &&
         a.getPort() == b.getPort();
}

}  // namespace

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
  if (whole) settings_.pool->rememberTlsSession(place_, connection->tlsSession());
  if (whole && response_.getKeepAlive() && !control_.stopped() && !control_.expired()) {
    settings_.pool->giveBack(place_, std::move(connection));
  }
}

void HttpExchange::open(const Poco::URI& uri, bool mayReuse) {
  body_.reset();
  connection_.reset();
  place_ = placeOf(uri, settings_);
  const int receiveMs = limited(options_.receiveTimeoutMs, kDefaultReceiveTimeoutMs, settings_.maxReceiveTimeoutMs);
  const int connectMs = limited(options_.connectTimeoutMs, kDefaultConnectTimeoutMs, settings_.maxConnectTimeoutMs);
  if (mayReuse && settings_.pool) connection_ = settings_.pool->take(place_);
  reused_ = connection_ != nullptr;
  if (!connection_) {
    if (Poco::icompare(uri.getScheme(), "https") == 0) {
      connection_ = std::make_unique<TlsExchangeSession>(uri.getHost(), uri.getPort(), settings_.tls->get());
      if (settings_.pool) connection_->resumeFrom(settings_.pool->tlsSession(place_));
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
  connection_->bind(&control_, milliseconds(connectMs));
  if (reused_) {
    connection_->keepTimeout(milliseconds(receiveMs));
  } else {
    connection_->session().setTimeout(milliseconds(connectMs), milliseconds(receiveMs), milliseconds(receiveMs));
  }
}

void HttpExchange::addCallerFields(Poco::Net::HTTPRequest& request, const Poco::URI& uri) const {
  request.set("User-Agent", options_.userAgent.empty() ? kUserAgent : options_.userAgent);
  request.set("Accept", "*/*");
  if (!options_.referer.empty()) request.set("Referer", options_.referer);
  if (!sameOrigin(uri, origin_)) return;  // the caller's cookies and headers belong to its own host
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
}

bool HttpExchange::trySend(Poco::Net::HTTPRequest& request, const OutgoingBody* body, bool mayRepeat) {
  connection_->resetWritten();
  Poco::Net::HTTPClientSession& session = connection_->session();
  try {
    std::ostream& out = session.sendRequest(request);
    if (body) body->write(out);
    out.flush();  // the request leaves now, not when the reply is asked for
    if (body) {
      if (!out.good()) {
        if (const Poco::Exception* failure = session.networkException()) failure->rethrow();
        throw TaskFailure(XHttpErrorConnectionLost, "Connection closed while sending");
      }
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
  if (reused_ && mayRepeat && !control_.stopped() && !control_.expired() && !connection_->replyBegins()) return false;
  response_ = Poco::Net::HTTPResponse();
  session.receiveResponse(response_);
  return true;
}

void HttpExchange::sendAndReceive(const std::string& method, const Poco::URI& uri, const OutgoingBody* body) {
  Poco::Net::HTTPRequest request(method, uri.getPathAndQuery().empty() ? "/" : uri.getPathAndQuery(),
                                 Poco::Net::HTTPMessage::HTTP_1_1);
  addCallerFields(request, uri);
  if (body) {
    request.setContentType(body->contentType);
    request.setContentLength64(body->length);
  }
  const bool mayRepeat = repeatable(method);
  const int attempts = 1 + std::max(0, options_.connectRetries);
  bool mayReuse = true;
  for (int attempt = 1;;) {
    open(uri, mayReuse);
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

bool HttpExchange::exchange(const std::string& method, const Poco::URI& uri, const OutgoingBody* body,
                            Poco::URI& target) {
  sendAndReceive(method, uri, body);
  body_ = std::make_unique<ReplyBody>(*connection_, response_, method == Poco::Net::HTTPRequest::HTTP_HEAD);

  if (method != Poco::Net::HTTPRequest::HTTP_GET || options_.followRedirects != 1) return false;
  if (!isRedirect(response_.getStatus()) || !response_.has("Location")) return false;
  try {
    target = uri;
    target.resolve(response_.get("Location"));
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

  origin_ = parseUrl(url);
  Poco::URI uri = origin_;
  for (int redirects = 0;; ++redirects) {
    Poco::URI target;
    if (!exchange(method, uri, body, target)) return;
    if (redirects >= kMaxRedirects) throw TaskFailure(XHttpErrorProtocol, "Too many redirects");
    const std::string next = target.toString();
    uri = parseUrl(next);
    if (log_) log_("redirected to " + next);
  }
}

}  // namespace netkernel
