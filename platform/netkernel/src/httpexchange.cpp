#include "httpexchange.h"

#include "taskfailure.h"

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

bool sameOrigin(const Poco::URI& a, const Poco::URI& b) {
  return Poco::icompare(a.getScheme(), b.getScheme()) == 0 && Poco::icompare(a.getHost(), b.getHost()) == 0 &&
         a.getPort() == b.getPort();
}

}  // namespace

HttpExchange::HttpExchange(TaskControl& control, const ConnectionSettings& settings,
                           const XHttpRequestOptions& options, LogLine log)
    : control_(control), settings_(settings), options_(options), log_(std::move(log)) {}

HttpExchange::~HttpExchange() {
  body_.reset();
  session_.reset();
}

void HttpExchange::open(const Poco::URI& uri) {
  body_.reset();
  source_ = nullptr;
  session_.reset();
  const int receiveMs = limited(options_.receiveTimeoutMs, kDefaultReceiveTimeoutMs, settings_.maxReceiveTimeoutMs);
  const int connectMs = limited(options_.connectTimeoutMs, kDefaultConnectTimeoutMs, settings_.maxConnectTimeoutMs);
  const bool tls = Poco::icompare(uri.getScheme(), "https") == 0;
  if (tls) {
    auto session = std::make_unique<TlsExchangeSession>(control_, milliseconds(connectMs), uri.getHost(),
                                                        uri.getPort(), settings_.tls->get());
    source_ = session.get();
    session_ = std::move(session);
  } else {
    auto session = std::make_unique<PlainExchangeSession>(control_, milliseconds(connectMs), uri.getHost(), uri.getPort());
    source_ = session.get();
    session_ = std::move(session);
  }
  if (!settings_.proxyHost.empty()) {
    session_->setProxy(settings_.proxyHost, static_cast<Poco::UInt16>(settings_.proxyPort));
  }
  session_->setTimeout(milliseconds(connectMs), milliseconds(receiveMs), milliseconds(receiveMs));
}

void HttpExchange::addCallerFields(Poco::Net::HTTPRequest& request, const Poco::URI& uri) const {
  request.set("User-Agent", options_.userAgent.empty() ? kUserAgent : options_.userAgent);
  request.set("Accept", "*/*");
  if (!options_.referer.empty()) request.set("Referer", options_.referer);
  if (!sameOrigin(uri, origin_)) return;  // the caller's cookies and headers belong to its own host
  if (!options_.cookies.empty()) {
    Poco::Net::NameValueCollection cookies;
    for (const auto& cookie : options_.cookies) cookies.add(cookie.first, cookie.second);
    request.setCookies(cookies);
  }
  for (const auto& header : options_.headers) request.set(header.first, header.second);
}

void HttpExchange::connectAndSend(const std::string& method, const Poco::URI& uri, const OutgoingBody* body) {
  Poco::Net::HTTPRequest request(method, uri.getPathAndQuery().empty() ? "/" : uri.getPathAndQuery(),
                                 Poco::Net::HTTPMessage::HTTP_1_1);
  request.setKeepAlive(false);
  addCallerFields(request, uri);
  if (body) {
    request.setContentType(body->contentType);
    request.setContentLength64(body->length);
  }
  const int attempts = 1 + std::max(0, options_.connectRetries);
  for (int attempt = 1;; ++attempt) {
    open(uri);
    try {
      std::ostream& out = session_->sendRequest(request);
      if (body) {
        body->write(out);
        out.flush();
        if (!out.good()) {
          if (const Poco::Exception* failure = session_->networkException()) failure->rethrow();
          throw TaskFailure(XHttpErrorConnectionLost, "Connection closed while sending");
        }
      }
      return;
    } catch (const TaskFailure&) {
      throw;
    } catch (const Poco::Exception&) {
      if (connected() || control_.stopped() || control_.expired() || attempt >= attempts) throw;
      if (log_) log_("connect failed, attempt " + std::to_string(attempt + 1) + " of " + std::to_string(attempts));
    }
  }
}

bool HttpExchange::exchange(const std::string& method, const Poco::URI& uri, const OutgoingBody* body,
                            Poco::URI& target) {
  connectAndSend(method, uri, body);
  response_ = Poco::Net::HTTPResponse();
  session_->receiveResponse(response_);
  body_ = std::make_unique<ReplyBody>(*source_, response_, method == Poco::Net::HTTPRequest::HTTP_HEAD);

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
