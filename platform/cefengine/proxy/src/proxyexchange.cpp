// One request through the proxy: its page's request hooks on the IO thread, then the answer of a
// resource handler or of the network, passed through the page's response filter. This source reads the
// request, runs the hooks a load begins with and writes the answer's head; the answers themselves are in
// proxyexchange_handler.cpp and proxyexchange_network.cpp, WebSocket upgrades in proxyexchange_upgrade.cpp.
#include "proxyexchange_internal.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/String.h>

#include <chrono>
#include <future>
#include <istream>
#include <memory>

namespace cefproxy {

namespace {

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

}  // namespace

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
