// One request through the proxy: its page's request hooks on the IO thread, then the answer of a
// resource handler or of the network, passed through the page's response filter.
#include "answerbody.h"
#include "proxyimpl.h"
#include "upstreamtls.h"

#include "cef/task.h"
#include "cef/url.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <istream>
#include <memory>
#include <vector>

namespace cefproxy {

namespace {

// Chromium's numbers of the network errors the proxy tells apart.
constexpr int kErrAborted = -3;
constexpr int kErrTimedOut = -7;
constexpr int kErrConnectionReset = -101;
constexpr int kErrConnectionRefused = -102;
constexpr int kErrNameNotResolved = -105;
constexpr int kErrConnectionTimedOut = -118;
constexpr int kErrEmptyResponse = -324;
constexpr int kErrConnectionFailed = -104;
constexpr int kErrSslProtocolError = -107;

constexpr size_t kPieceSize = 64 * 1024;

// Headers of one hop only: never passed on in either direction.
bool isHopHeader(const std::string& name) {
  static const char* const kNames[] = {"Connection", "Keep-Alive", "Proxy-Authorization", "Proxy-Authenticate",
                                       "Proxy-Connection", "TE", "Trailer", "Transfer-Encoding", "Upgrade"};
  for (const char* hop : kNames) {
    if (Poco::icompare(name, hop) == 0) return true;
  }
  return false;
}

// A pattern with "*" for any run of characters.
bool matchesPattern(const std::string& text, const std::string& pattern) {
  size_t t = 0, p = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == text[t])) {
      ++t, ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool unresolvable(const RequestProxy::Impl& impl, const std::string& host) {
  const std::string name = Poco::toLower(host);
  for (const std::string& pattern : impl.settings.unresolvableHosts) {
    if (matchesPattern(name, pattern)) return true;
  }
  return false;
}

// Runs the function on the IO thread and waits for it; false when the thread does not run or the
// function did not end in time (it still runs later, on what it shares).
bool runOnIo(std::function<void()> function, int timeoutMs) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  if (!CefPostTask(TID_IO, CefCreateClosureTask([function = std::move(function), done] {
        function();
        done->set_value();
      }))) {
    return false;
  }
  return finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

// The answer a hook gives later: a before-load hook that continues asynchronously.
class WaitingCallback : public CefRequestCallback, public CefCallback {
 public:
  void Continue(bool allow) override { decide(allow); }
  void Cancel() override { decide(false); }
  void Continue() override { decide(true); }
  // False when no answer came in time.
  bool Wait(int timeoutMs, bool* allowed) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return decided_; })) return false;
    *allowed = allowed_;
    return true;
  }

 private:
  void decide(bool allow) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (decided_) return;
    decided_ = true;
    allowed_ = allow;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool decided_ = false;
  bool allowed_ = false;

  IMPLEMENT_REFCOUNTING(WaitingCallback);
};

// The answer to the certificate-error hook changes nothing: a certificate the proxy refused is never let
// through, whatever the hook says.
class RefusedCertificateCallback : public CefRequestCallback {
 public:
  void Continue(bool) override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(RefusedCertificateCallback);
};

bool isLoopbackHost(const std::string& name) {
  const std::string host = Poco::toLower(name);
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// The host part of a Host header ("name", "name:port", "[v6]:port").
std::string hostOfHeader(const std::string& value) {
  if (!value.empty() && value.front() == '[') {
    const size_t close = value.find(']');
    return close == std::string::npos ? std::string() : value.substr(1, close - 1);
  }
  return value.substr(0, value.find(':'));
}

}  // namespace

std::string RequestUrlOf(const Poco::Net::HTTPRequest& in, const std::string& tunnelOrigin) {
  const std::string& target = in.getURI();
  if (tunnelOrigin.empty() || target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) return target;
  return tunnelOrigin + target;
}

int netErrorOfException(const Poco::Exception& error, bool connecting) {
  if (dynamic_cast<const Poco::Net::SSLException*>(&error)) return kErrSslProtocolError;
  if (dynamic_cast<const Poco::Net::ConnectionRefusedException*>(&error)) return kErrConnectionRefused;
  if (dynamic_cast<const Poco::Net::HostNotFoundException*>(&error) ||
      dynamic_cast<const Poco::Net::NoAddressFoundException*>(&error) ||
      dynamic_cast<const Poco::Net::DNSException*>(&error)) {
    return kErrNameNotResolved;
  }
  if (dynamic_cast<const Poco::TimeoutException*>(&error)) return connecting ? kErrConnectionTimedOut : kErrTimedOut;
  if (dynamic_cast<const Poco::Net::ConnectionResetException*>(&error)) return kErrConnectionReset;
  if (dynamic_cast<const Poco::Net::NoMessageException*>(&error)) return kErrEmptyResponse;
  return connecting ? kErrConnectionFailed : kErrEmptyResponse;
}

bool unresolvableHost(const RequestProxy::Impl& impl, const std::string& host) { return unresolvable(impl, host); }

namespace {

struct Exchange {
  RequestProxy::Impl& impl;
  Poco::Net::HTTPServerRequestImpl& in;
  Poco::Net::HTTPServerResponseImpl& out;
  PageTarget target;
  CefRefPtr<CefRequest> request;
  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64_t received = 0;
  bool headRequest = false;
  RequestKind kind = RequestKind::kResource;

  bool hooked() const { return target.handler.get() != nullptr; }

  void complete(cef_urlrequest_status_t status) {
    if (!hooked()) return;
    PageTarget page = target;
    CefRefPtr<CefRequest> finished = request;
    CefRefPtr<CefResponse> answer = response;
    const int64_t length = received;
    // Nothing waits for the end of a load: the page already has its answer.
    CefPostTask(TID_IO, CefCreateClosureTask([page, finished, answer, status, length] {
      page.handler->OnResourceLoadComplete(page.browser, page.frame, finished, answer, status, length);
    }));
  }

  // Ends the page's connection in the middle of an answer, so that the page sees it cut (a chunked body
  // would otherwise be closed as if whole).
  void abort() {
    try {
      in.socket().shutdown();
    } catch (const Poco::Exception&) {
    }
  }

  void fail(int netError) {
    if (kind == RequestKind::kSubDocument && netError != kErrAborted && !out.sent() &&
        !impl.settings.localErrorPageUrl.empty()) {
      // A sub-frame that could not be loaded shows the local error page; nobody is told.
      try {
        out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_FOUND);
        out.set("Location", impl.settings.localErrorPageUrl);
        out.set("Cache-Control", "no-store");
        out.setContentLength(0);
        out.setKeepAlive(false);
        out.send().flush();
      } catch (const Poco::Exception&) {
      }
      complete(UR_FAILED);
      return;
    }
    if (target.browser) impl.recordLoadError(target.browser->GetIdentifier(), request->GetURL().ToString(), netError);
    complete(netError == kErrAborted ? UR_CANCELED : UR_FAILED);
  }

  // A server certificate the proxy refused. As in the engine, only a main-frame document asks the hook;
  // any other request just fails.
  void certificateFailed(const PeerCertificates& peer) {
    cef_cert_status_t status = CERT_STATUS_NONE;
    const int error = CertificateErrorOf(peer, &status);
    if (hooked() && kind == RequestKind::kMainDocument) {
      PageTarget page = target;
      const std::string url = request->GetURL().ToString();
      CefRefPtr<CefSSLInfo> info = MakeSslInfo(status, peer.derChain);
      CefPostTask(TID_UI, CefCreateClosureTask([page, error, url, info] {
        page.handler->OnCertificateError(page.browser, error, url, info, new RefusedCertificateCallback());
      }));
    }
    fail(error);
  }
};

// The request as the hooks see it: absolute URL, method, headers without the proxy's own and the tag,
// the whole body.
CefRefPtr<CefRequest> readRequest(RequestProxy::Impl& impl, Poco::Net::HTTPServerRequestImpl& in,
                                  const std::string& tunnelOrigin, std::string* tag, bool* tooLarge) {
  const std::string url = RequestUrlOf(in, tunnelOrigin);
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  request->SetMethod(in.getMethod());
  CefRequest::HeaderMap headers;
  for (const auto& [name, value] : in) {
    if (isHopHeader(name)) continue;
    if (Poco::icompare(name, "Content-Language") == 0 && ParseRequestTag(value, nullptr, nullptr)) {
      *tag = value;
      continue;
    }
    if (Poco::icompare(name, "Content-Length") == 0) continue;
    headers.emplace(name, value);
  }
  request->SetHeaderMap(headers);
  const bool hasBody = in.hasContentLength() || in.getChunkedTransferEncoding();
  if (hasBody) {
    if (in.getExpectContinue()) static_cast<Poco::Net::HTTPServerResponseImpl&>(in.response()).sendContinue();
    std::string body;
    std::istream& stream = in.stream();
    char piece[kPieceSize];
    while (stream.read(piece, sizeof piece) || stream.gcount() > 0) {
      body.append(piece, static_cast<size_t>(stream.gcount()));
      if (static_cast<int64_t>(body.size()) > impl.settings.maxRequestBody) {
        *tooLarge = true;
        return request;
      }
    }
    CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
    element->SetToBytes(body.size(), body.data());
    CefRefPtr<CefPostData> postData = CefPostData::Create();
    postData->AddElement(element);
    request->SetPostData(postData);
  }
  request->SetIdentifier(++impl.requestCounter);
  return request;
}

// Writes the head of the answer; a known length is kept, otherwise the body goes chunked.
void sendHead(Exchange& exchange, int64_t length) {
  Poco::Net::HTTPServerResponseImpl& out = exchange.out;
  out.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(exchange.response->GetStatus()),
                         exchange.response->GetStatusText().ToString());
  CefResponse::HeaderMap headers;
  exchange.response->GetHeaderMap(headers);
  for (const auto& [name, value] : headers) {
    const std::string key = name.ToString();
    if (isHopHeader(key) || Poco::icompare(key, "Content-Length") == 0) continue;
    out.add(key, value.ToString());
  }
  const std::string mime = exchange.response->GetMimeType().ToString();
  if (!out.has("Content-Type") && !mime.empty()) out.setContentType(mime);
  if (length >= 0) {
    out.setContentLength64(length);
  } else {
    out.setChunkedTransferEncoding(true);
  }
}

// Copies the body through the response filter (when there is one) to the page. False when the page's
// connection failed.
class BodyWriter {
 public:
  BodyWriter(std::ostream& out, CefRefPtr<CefResponseFilter> filter) : out_(out), filter_(filter) {
    if (filter_ && !filter_->InitFilter()) filter_ = nullptr;
  }

  bool Write(const char* data, size_t size) {
    if (!filter_) {
      out_.write(data, static_cast<std::streamsize>(size));
      return out_.good();
    }
    while (size > 0) {
      size_t read = 0;
      size_t written = 0;
      const cef_response_filter_status_t status =
          filter_->Filter(const_cast<char*>(data), size, read, buffer_, sizeof buffer_, written);
      if (status == RESPONSE_FILTER_ERROR) return false;
      if (written > 0) out_.write(buffer_, static_cast<std::streamsize>(written));
      if (!out_.good()) return false;
      if (read == 0 && written == 0) break;
      data += read;
      size -= std::min(read, size);
    }
    return true;
  }

  // Lets the filter hand out what it held back.
  bool Finish() {
    if (filter_) {
      for (int round = 0; round < 64; ++round) {
        size_t read = 0;
        size_t written = 0;
        const cef_response_filter_status_t status = filter_->Filter(nullptr, 0, read, buffer_, sizeof buffer_, written);
        if (written > 0) out_.write(buffer_, static_cast<std::streamsize>(written));
        if (status != RESPONSE_FILTER_NEED_MORE_DATA || written == 0) break;
      }
    }
    out_.flush();
    return out_.good();
  }

 private:
  std::ostream& out_;
  CefRefPtr<CefResponseFilter> filter_;
  char buffer_[kPieceSize];
};

// The answer of a resource handler the hooks supplied.
bool answerFromHandler(Exchange& exchange, CefRefPtr<CefResourceHandler> handler) {
  const int timeoutMs = exchange.impl.settings.hookTimeoutMs;
  CefRefPtr<WaitingCallback> ready = new WaitingCallback();
  if (!handler->ProcessRequest(exchange.request, ready.get())) {
    exchange.fail(kErrAborted);
    return false;
  }
  bool allowed = false;
  if (!ready->Wait(timeoutMs, &allowed) || !allowed) {
    handler->Cancel();
    exchange.fail(allowed ? kErrTimedOut : kErrAborted);
    return false;
  }
  int64 length = -1;
  CefString redirect;
  exchange.response->SetStatus(200);
  handler->GetResponseHeaders(exchange.response, length, redirect);
  if (!redirect.empty()) {
    exchange.response->SetStatus(302);
    CefResponse::HeaderMap headers;
    exchange.response->GetHeaderMap(headers);
    headers.emplace("Location", redirect);
    exchange.response->SetHeaderMap(headers);
    length = 0;
  }
  if (exchange.response->GetStatus() <= 0) exchange.response->SetStatus(200);
  sendHead(exchange, length);
  std::ostream& body = exchange.out.send();
  if (exchange.headRequest || length == 0) {
    body.flush();
    exchange.complete(UR_SUCCESS);
    return body.good();
  }
  char piece[kPieceSize];
  while (true) {
    int bytesRead = 0;
    CefRefPtr<WaitingCallback> more = new WaitingCallback();
    if (!handler->ReadResponse(piece, static_cast<int>(sizeof piece), bytesRead, more.get())) break;
    if (bytesRead == 0) {
      // The handler answers later through the callback.
      bool go = false;
      if (!more->Wait(timeoutMs, &go) || !go) {
        handler->Cancel();
        exchange.abort();
        exchange.complete(UR_FAILED);
        return false;
      }
      continue;
    }
    body.write(piece, bytesRead);
    exchange.received += bytesRead;
    if (!body.good()) {
      handler->Cancel();
      exchange.abort();
      exchange.complete(UR_CANCELED);
      return false;
    }
  }
  body.flush();
  exchange.complete(UR_SUCCESS);
  return body.good();
}

std::unique_ptr<Poco::Net::HTTPClientSession> openSession(RequestProxy::Impl& impl, const UpstreamPool::Place& place,
                                                          bool* reused) {
  std::unique_ptr<Poco::Net::HTTPClientSession> session = impl.pool.Take(place);
  *reused = session != nullptr;
  if (!session && place.scheme == "https") {
    const Poco::Net::Context::Ptr context = impl.upstreamTls();
    if (!context) throw Poco::Net::SSLException("no client context");
    session = std::make_unique<VerifiedHttpsSession>(place.host, place.port, context, place.tlsName);
    if (!place.proxyHost.empty()) session->setProxy(place.proxyHost, place.proxyPort);
    session->setKeepAlive(true);
  } else if (!session) {
    session = std::make_unique<Poco::Net::HTTPClientSession>(place.host, place.port);
    if (!place.proxyHost.empty()) session->setProxy(place.proxyHost, place.proxyPort);
    session->setKeepAlive(true);
  }
  session->setTimeout(Poco::Timespan(static_cast<long>(impl.settings.connectTimeoutMs) * 1000),
                      Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000),
                      Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000));
  return session;
}

// The hooks a load begins with: the before-load hook (which may rewrite, cancel or hold the request),
// then the handler lookup (a provider's answer, or none for the network). False when the load ends there
// (refused, or a hook timed out), with the failure given.
bool runLoadHooks(Exchange& exchange, CefRefPtr<CefResourceHandler>* handler) {
  RequestProxy::Impl& impl = exchange.impl;
  PageTarget page = exchange.target;
  CefRefPtr<CefRequest> request = exchange.request;
  CefRefPtr<WaitingCallback> decision = new WaitingCallback();
  auto verdict = std::make_shared<cef_return_value_t>(RV_CANCEL);
  if (!runOnIo([page, request, decision, verdict] {
        *verdict = page.handler->OnBeforeResourceLoad(page.browser, page.frame, request, decision.get());
      }, impl.settings.hookTimeoutMs)) {
    exchange.fail(kErrTimedOut);
    return false;
  }
  bool allowed = *verdict == RV_CONTINUE;
  if (*verdict == RV_CONTINUE_ASYNC && !decision->Wait(impl.settings.hookTimeoutMs, &allowed)) allowed = false;
  if (!allowed) {
    exchange.fail(kErrAborted);
    return false;
  }
  auto found = std::make_shared<CefRefPtr<CefResourceHandler>>();
  if (!runOnIo([page, request, found] { *found = page.handler->GetResourceHandler(page.browser, page.frame, request); },
               impl.settings.hookTimeoutMs)) {
    exchange.fail(kErrTimedOut);
    return false;
  }
  *handler = *found;
  return true;
}

// The network's answer to the (possibly rewritten) request.
bool answerFromNetwork(Exchange& exchange) {
  RequestProxy::Impl& impl = exchange.impl;
  for (int pass = 0; pass < 3; ++pass) {
    const std::string url = exchange.request->GetURL().ToString();
    Poco::URI uri;
    try {
      uri = Poco::URI(url);
    } catch (const Poco::Exception&) {
      exchange.fail(kErrAborted);
      return false;
    }
    const bool secure = uri.getScheme() == "https";
    if (uri.getScheme() != "http" && !secure) {
      exchange.fail(kErrConnectionFailed);
      return false;
    }
    if (unresolvable(impl, uri.getHost())) {
      exchange.fail(kErrNameNotResolved);
      return false;
    }
    UpstreamProxy upstream = impl.currentUpstream();
    // Loopback servers are this machine's own: no proxy in between.
    if (isLoopbackHost(uri.getHost())) upstream = UpstreamProxy();
    UpstreamPool::Place place{uri.getScheme(), uri.getHost(), uri.getPort(), std::string(), upstream.host,
                              upstream.port};

    Poco::Net::HTTPRequest outgoing(exchange.request->GetMethod().ToString(),
                                    upstream.host.empty() ? uri.getPathAndQuery() : url,
                                    Poco::Net::HTTPMessage::HTTP_1_1);
    CefRequest::HeaderMap headers;
    exchange.request->GetHeaderMap(headers);
    bool hostGiven = false;
    for (const auto& [name, value] : headers) {
      const std::string key = name.ToString();
      // Bodies are kept as they are (a saved copy must be the file itself), so none comes compressed.
      if (Poco::icompare(key, "Accept-Encoding") == 0) continue;
      if (Poco::icompare(key, "Host") == 0) {
        if (hostGiven) continue;
        hostGiven = true;
        outgoing.setHost(value.ToString());
        continue;
      }
      outgoing.add(key, value.ToString());
    }
    if (!hostGiven) outgoing.setHost(uri.getHost(), uri.getPort());
    // A request sent to an address in place of its name (a hook's retry) still needs a certificate of
    // the name it was for.
    if (secure) {
      place.tlsName = hostOfHeader(outgoing.getHost());
      if (place.tlsName.empty()) place.tlsName = uri.getHost();
    }
    std::string body;
    if (CefRefPtr<CefPostData> postData = exchange.request->GetPostData()) body = postData->ToBytes();
    if (!body.empty() || exchange.request->GetPostData()) outgoing.setContentLength64(static_cast<int64_t>(body.size()));
    outgoing.setKeepAlive(true);

    bool reused = false;
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    Poco::Net::HTTPResponse answer;
    std::istream* answerBody = nullptr;
    for (int attempt = 0; attempt < 2 && !answerBody; ++attempt) {
      bool connecting = true;
      try {
        // A session that cannot be set up (no TLS context) fails the load like a refused connection.
        session = openSession(impl, place, &reused);
        connecting = !reused;
        std::ostream& requestBody = session->sendRequest(outgoing);
        connecting = false;
        requestBody.write(body.data(), static_cast<std::streamsize>(body.size()));
        answerBody = &session->receiveResponse(answer);
      } catch (const Poco::Net::CertificateValidationException&) {
        const PeerCertificates peer = LastPeerCertificates();
        exchange.certificateFailed(peer);
        return false;
      } catch (const Poco::Exception& error) {
        // A kept connection the server had closed: once more on a new one.
        if (reused && attempt == 0) continue;
        exchange.fail(netErrorOfException(error, connecting));
        return false;
      }
    }
    if (!answerBody) {
      exchange.fail(kErrEmptyResponse);
      return false;
    }

    exchange.response = CefResponse::Create();
    exchange.response->SetStatus(answer.getStatus());
    exchange.response->SetStatusText(answer.getReason());
    std::string mime = answer.getContentType();
    const size_t semicolon = mime.find(';');
    if (semicolon != std::string::npos) mime.erase(semicolon);
    exchange.response->SetMimeType(Poco::trim(mime));
    CefResponse::HeaderMap answerHeaders;
    for (const auto& [name, value] : answer) answerHeaders.emplace(name, value);
    exchange.response->SetHeaderMap(answerHeaders);

    if (exchange.hooked()) {
      bool restart = false;
      CefRefPtr<CefResponseFilter> filter;
      PageTarget page = exchange.target;
      CefRefPtr<CefRequest> request = exchange.request;
      CefRefPtr<CefResponse> response = exchange.response;
      auto shared = std::make_shared<std::pair<bool, CefRefPtr<CefResponseFilter>>>();
      if (!runOnIo(
              [page, request, response, shared] {
                shared->first = page.handler->OnResourceResponse(page.browser, page.frame, request, response);
                if (!shared->first) {
                  shared->second = page.handler->GetResourceResponseFilter(page.browser, page.frame, request, response);
                }
              },
              impl.settings.hookTimeoutMs)) {
        exchange.fail(kErrTimedOut);
        return false;
      }
      restart = shared->first;
      filter = shared->second;
      if (restart && pass < 2) {
        // The hook changed the request: the answer so far is dropped and the request starts again under
        // the same identifier, as a first load does: the before-load hook, then a provider or the network.
        session.reset();
        exchange.response = CefResponse::Create();
        CefRefPtr<CefResourceHandler> handler;
        if (!runLoadHooks(exchange, &handler)) return false;
        if (handler) return answerFromHandler(exchange, handler);
        continue;
      }
      return [&] {
        const bool keepLength = !filter && answer.hasContentLength();
        const bool noBody = exchange.headRequest || answer.getStatus() == 204 || answer.getStatus() == 304 ||
                            answer.getStatus() / 100 == 1;
        sendHead(exchange, noBody ? (answer.hasContentLength() ? answer.getContentLength64() : 0)
                                  : (keepLength ? answer.getContentLength64() : -1));
        std::ostream& out = exchange.out.send();
        BodyWriter writer(out, filter);
        bool whole = true;
        bool pageGone = false;
        if (!noBody) {
          AnswerBody reader(*session, answer, *answerBody);
          char piece[kPieceSize];
          try {
            for (size_t got = reader.Read(piece, sizeof piece); got > 0; got = reader.Read(piece, sizeof piece)) {
              exchange.received += static_cast<int64_t>(got);
              if (!writer.Write(piece, got)) {
                pageGone = true;
                break;
              }
            }
          } catch (const Poco::Exception&) {
            whole = false;
          }
        }
        if (!pageGone && whole) pageGone = !writer.Finish();
        if (!whole || pageGone) exchange.abort();
        if (whole && !pageGone && answer.getKeepAlive()) impl.pool.Give(place, std::move(session));
        exchange.complete(pageGone ? UR_CANCELED : (whole ? UR_SUCCESS : UR_FAILED));
        return whole && !pageGone;
      }();
    }

    // A request of no page: passed on as it is.
    const bool noBody = exchange.headRequest || answer.getStatus() == 204 || answer.getStatus() == 304 ||
                        answer.getStatus() / 100 == 1;
    sendHead(exchange, noBody ? (answer.hasContentLength() ? answer.getContentLength64() : 0)
                              : (answer.hasContentLength() ? answer.getContentLength64() : -1));
    std::ostream& out = exchange.out.send();
    bool whole = true;
    if (!noBody) {
      AnswerBody reader(*session, answer, *answerBody);
      char piece[kPieceSize];
      try {
        for (size_t got = reader.Read(piece, sizeof piece); got > 0 && out.good();
             got = out.good() ? reader.Read(piece, sizeof piece) : 0) {
          exchange.received += static_cast<int64_t>(got);
          out.write(piece, static_cast<std::streamsize>(got));
        }
        whole = reader.whole();
      } catch (const Poco::Exception&) {
        whole = false;
      }
    }
    out.flush();
    if (!whole || !out.good()) exchange.abort();
    if (whole && out.good() && answer.getKeepAlive()) impl.pool.Give(place, std::move(session));
    return whole && out.good();
  }
  exchange.fail(kErrAborted);
  return false;
}

// The proxy's own page for a sub-frame that could not be loaded.
bool answerLocalErrorPage(Poco::Net::HTTPServerRequestImpl& in, Poco::Net::HTTPServerResponseImpl& out) {
  static const std::string kPage =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Page not loaded</title></head>"
      "<body style=\"font-family:sans-serif;color:#666;text-align:center;margin-top:2em\">"
      "This part of the page could not be loaded.</body></html>";
  if (in.getMethod() != Poco::Net::HTTPRequest::HTTP_GET && in.getMethod() != Poco::Net::HTTPRequest::HTTP_HEAD) {
    out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
    out.setContentLength(0);
    out.setKeepAlive(false);
    out.send().flush();
    return false;
  }
  out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK);
  out.setContentType("text/html; charset=utf-8");
  out.set("Cache-Control", "no-store");
  out.setContentLength(static_cast<std::streamsize>(kPage.size()));
  std::ostream& body = out.send();
  if (in.getMethod() == Poco::Net::HTTPRequest::HTTP_GET) body << kPage;
  body.flush();
  return body.good();
}

}  // namespace

bool RunUpgradeTunnel(RequestProxy::Impl& impl, Poco::Net::HTTPServerRequestImpl& in,
                      Poco::Net::HTTPServerResponseImpl& out, const std::string& tunnelOrigin) {
  const std::string url = RequestUrlOf(in, tunnelOrigin);
  Poco::URI uri;
  try {
    uri = Poco::URI(url);
  } catch (const Poco::Exception&) {
  }
  const bool secure = uri.getScheme() == "https";
  if ((uri.getScheme() != "http" && !secure) || uri.getHost().empty()) {
    out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    out.setContentLength(0);
    out.setKeepAlive(false);
    out.send().flush();
    return false;
  }
  Poco::Net::StreamSocket server;
  try {
    if (secure) {
      if (unresolvable(impl, uri.getHost())) throw Poco::Net::HostNotFoundException(uri.getHost());
      const Poco::Net::Context::Ptr context = impl.upstreamTls();
      if (!context) throw Poco::Net::SSLException("no client context");
      VerifiedHttpsSession session(uri.getHost(), uri.getPort(), context, uri.getHost());
      const UpstreamProxy upstream = impl.currentUpstream();
      if (!upstream.host.empty() && !isLoopbackHost(uri.getHost())) session.setProxy(upstream.host, upstream.port);
      session.setTimeout(Poco::Timespan(static_cast<long>(impl.settings.connectTimeoutMs) * 1000),
                         Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000),
                         Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000));
      session.Open();
      server = session.detachSocket();
    } else {
      server = OpenUpstreamSocket(impl, uri.getHost(), uri.getPort());
    }
  } catch (const Poco::Exception& error) {
    impl.recordTunnelError(uri.getHost() + ":" + std::to_string(uri.getPort()), netErrorOfException(error, true));
    out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_GATEWAY);
    out.setContentLength(0);
    out.setKeepAlive(false);
    out.send().flush();
    return false;
  }
  // The upgrade as the page sent it, less what was meant for the proxy.
  std::string head = in.getMethod() + " " + uri.getPathEtc() + " HTTP/1.1\r\n";
  for (const auto& [name, value] : in) {
    if (Poco::icompare(name, "Proxy-Authorization") == 0 || Poco::icompare(name, "Proxy-Connection") == 0) continue;
    if (Poco::icompare(name, "Content-Language") == 0 && ParseRequestTag(value, nullptr, nullptr)) continue;
    head += name + ": " + value + "\r\n";
  }
  head += "\r\n";
  try {
    for (size_t sent = 0; sent < head.size();) {
      const int step = server.sendBytes(head.data() + sent, static_cast<int>(head.size() - sent));
      if (step <= 0) return false;
      sent += static_cast<size_t>(step);
    }
    RelayBytes(in.socket(), server, impl.settings.clientIdleTimeoutMs);
  } catch (const Poco::Exception&) {
  }
  try {
    server.close();
  } catch (const Poco::Exception&) {
  }
  return false;
}

bool RunExchange(RequestProxy::Impl& impl, Poco::Net::HTTPServerRequestImpl& in, Poco::Net::HTTPServerResponseImpl& out,
                 const std::string& tunnelOrigin) {
  if (in.getMethod() == Poco::Net::HTTPRequest::HTTP_CONNECT) return RunTunnel(impl, in, out);
  if (tunnelOrigin.empty() && in.getURI().rfind("http://", 0) != 0) {
    out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    out.setContentLength(0);
    out.setKeepAlive(false);
    out.send();
    return false;
  }
  if (Poco::icompare(in.get("Upgrade", std::string()), "websocket") == 0) {
    return RunUpgradeTunnel(impl, in, out, tunnelOrigin);
  }
  if (!impl.settings.localErrorPageUrl.empty() && tunnelOrigin.empty() &&
      in.getURI() == impl.settings.localErrorPageUrl) {
    return answerLocalErrorPage(in, out);
  }
  std::string tag;
  bool tooLarge = false;
  Exchange exchange{impl, in, out, PageTarget(), readRequest(impl, in, tunnelOrigin, &tag, &tooLarge)};
  exchange.headRequest = in.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD;
  if (tooLarge) {
    out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE);
    out.setContentLength(0);
    out.setKeepAlive(false);
    out.send();
    return false;
  }
  if (!tag.empty() && impl.router) {
    ParseRequestTag(tag, nullptr, nullptr, &exchange.kind);
    exchange.target = impl.router->TargetForTag(tag);
  }

  if (exchange.hooked()) {
    CefRefPtr<CefResourceHandler> handler;
    if (!runLoadHooks(exchange, &handler)) return false;
    if (handler) return answerFromHandler(exchange, handler);
  }
  return answerFromNetwork(exchange);
}

}  // namespace cefproxy
