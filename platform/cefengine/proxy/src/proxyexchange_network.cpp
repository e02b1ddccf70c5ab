// The network's answer: the request sent upstream (once more on a new connection when a kept one was
// closed), the response hook that may restart the load, and the body passed through the page's filter.
#include "answerbody.h"
#include "platform/contentlength.h"
#include "platform/finalresponse.h"
#include "proxyexchange_internal.h"
#include "upstreamsession.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <algorithm>
#include <ostream>
#include <memory>

namespace cefproxy {

bool isLoopbackHost(const std::string& name) {
  const std::string host = Poco::toLower(name);
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

namespace {

// The host part of a Host header ("name", "name:port", "[v6]:port").
std::string hostOfHeader(const std::string& value) {
  if (!value.empty() && value.front() == '[') {
    const size_t close = value.find(']');
    return close == std::string::npos ? std::string() : value.substr(1, close - 1);
  }
  return value.substr(0, value.find(':'));
}

// Copies the body through the response filter (when there is one) to the page. False when the page's
// connection failed.
class BodyWriter {
 public:
  BodyWriter(std::ostream& out, CefRefPtr<CefResponseFilter> filter) : out_(out), filter_(filter) {
    if (filter_ && !filter_->InitFilter()) filter_ = nullptr;
  }

  // Each piece reaches the page as it came: a stream's events never wait for the next ones.
  bool Write(const char* data, size_t size) {
    if (!filter_) {
      out_.write(data, static_cast<std::streamsize>(size));
      out_.flush();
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
    out_.flush();
    return out_.good();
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

// How the answer's body is framed, read as the network core reads a reply's: the chunked coding frames it
// whatever Content-Length stands beside it; else the one length every Content-Length field says ("5" and
// "05" alike), or none (-1: until the server closes). Fields that say two lengths are a broken answer, as
// they are to the engine: the page would take the body by one while the connection went on by the other.
// A field that is no length is one too, as POCO's reader refuses most of them already. Returns 0, or the
// load's error.
int answerFrame(const Poco::Net::HTTPResponse& answer, bool* chunked, int64_t* length) {
  *chunked = answer.getChunkedTransferEncoding();
  *length = -1;
  if (*chunked) return 0;
  const platform::ContentLengthFields fields = platform::contentLengthFieldsOf(answer);
  switch (fields.kind) {
    case platform::ContentLengthFields::Kind::kConflicting:
      return kErrResponseHeadersMultipleContentLength;
    case platform::ContentLengthFields::Kind::kNoLength:
      return kErrEmptyResponse;
    case platform::ContentLengthFields::Kind::kLength:
      *length = fields.length;
      return 0;
    case platform::ContentLengthFields::Kind::kNone:
      break;
  }
  return 0;
}

std::unique_ptr<Poco::Net::HTTPClientSession> openSession(RequestProxy::Impl& impl, const UpstreamPool::Place& place,
                                                          UpstreamStop& stop, bool* reused) {
  const Poco::Timespan connectTimeout(static_cast<long>(impl.settings.connectTimeoutMs) * 1000);
  std::unique_ptr<Poco::Net::HTTPClientSession> session = impl.pool.Take(place);
  *reused = session != nullptr;
  if (!session && place.scheme == "https") {
    const Poco::Net::Context::Ptr context = impl.upstreamTls();
    if (!context) throw Poco::Net::SSLException("no client context");
    session = std::make_unique<VerifiedHttpsSession>(place.host, place.port, context, place.tlsName, connectTimeout);
    if (!place.proxyHost.empty()) session->setProxy(place.proxyHost, place.proxyPort);
    session->setKeepAlive(true);
  } else if (!session) {
    session = std::make_unique<PlainUpstreamSession>(place.host, place.port);
    if (!place.proxyHost.empty()) session->setProxy(place.proxyHost, place.proxyPort);
    session->setKeepAlive(true);
  }
  session->setTimeout(connectTimeout, Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000),
                      Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000));
  // A session connects (again) inside the request's sending, a secure one's handshake and tunnel included.
  if (auto* watched = dynamic_cast<UpstreamConnectionWatch*>(session.get())) {
    watched->WatchConnectionsWith(stop.stopSwitch());
  }
  if (*reused) stop.watch(session->socket());
  return session;
}

}  // namespace

// The network's answer to the (possibly rewritten) request.
bool answerFromNetwork(Exchange& exchange) {
  RequestProxy::Impl& impl = exchange.impl;
  UpstreamStop upstreamStop(impl);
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
    if (unresolvableHost(impl, uri.getHost())) {
      exchange.fail(kErrNameNotResolved);
      return false;
    }
    UpstreamProxy upstream = impl.currentUpstream();
    // Loopback servers are this machine's own: no proxy in between.
    if (isLoopbackHost(uri.getHost())) upstream = UpstreamProxy();
    UpstreamPool::Place place{uri.getScheme(), uri.getHost(), uri.getPort(), std::string(), upstream.host,
                              upstream.port};

    // The whole URL only for a plain request to the upstream proxy: a secure one goes through its tunnel to
    // the server, which gets the path as from a client of its own.
    Poco::Net::HTTPRequest outgoing(exchange.request->GetMethod().ToString(),
                                    upstream.host.empty() || secure ? uri.getPathAndQuery() : url,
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
    // The body is read from the session itself (AnswerBody), not from the stream receiveResponse returns.
    bool headReceived = false;
    for (int attempt = 0; attempt < 2 && !headReceived; ++attempt) {
      bool connecting = true;
      try {
        // A session that cannot be set up (no TLS context) fails the load like a refused connection.
        session = openSession(impl, place, upstreamStop, &reused);
        connecting = !reused;
        std::ostream& requestBody = session->sendRequest(outgoing);
        connecting = false;
        upstreamStop.watch(session->socket());
        requestBody.write(body.data(), static_cast<std::streamsize>(body.size()));
        // Interim replies (an early hint) are the upstream's business: the page gets the final answer.
        platform::receiveFinalResponse(*session, answer);
        headReceived = true;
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
    if (!headReceived) {
      exchange.fail(kErrEmptyResponse);
      return false;
    }
    // A broken answer reaches neither the hooks nor the page, and its connection goes with it.
    bool chunked = false;
    int64_t length = -1;
    if (const int error = answerFrame(answer, &chunked, &length)) {
      exchange.fail(error);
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
        const bool noBody = exchange.headRequest || answer.getStatus() == 204 || answer.getStatus() == 304 ||
                            answer.getStatus() / 100 == 1;
        sendHead(exchange, noBody ? std::max<int64_t>(length, 0) : (filter ? -1 : length));
        std::ostream& out = exchange.out.send();
        BodyWriter writer(out, filter);
        bool whole = true;
        bool pageGone = false;
        if (!noBody) {
          AnswerBody reader(*session, chunked, length);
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
    sendHead(exchange, noBody ? std::max<int64_t>(length, 0) : length);
    std::ostream& out = exchange.out.send();
    bool whole = true;
    if (!noBody) {
      AnswerBody reader(*session, chunked, length);
      char piece[kPieceSize];
      try {
        for (size_t got = reader.Read(piece, sizeof piece); got > 0 && out.good();
             got = out.good() ? reader.Read(piece, sizeof piece) : 0) {
          exchange.received += static_cast<int64_t>(got);
          out.write(piece, static_cast<std::streamsize>(got));
          out.flush();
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

}  // namespace cefproxy
