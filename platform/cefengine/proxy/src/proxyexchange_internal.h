#pragma once

// What the sources of one request through the proxy share (not part of the proxy's interface): the
// exchange itself and the hooks' callbacks. proxyexchange.cpp reads the request, runs the load hooks and
// writes the answer's head; proxyexchange_handler.cpp answers from a resource handler,
// proxyexchange_network.cpp from the network, proxyexchange_upgrade.cpp relays WebSocket upgrades.

#include "proxyimpl.h"
#include "upstreamtls.h"

#include "cef/task.h"

#include <Poco/Net/HTTPResponse.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace cefproxy {

// Chromium's numbers of the network errors the proxy tells apart.
constexpr int kErrAborted = -3;
constexpr int kErrTimedOut = -7;
constexpr int kErrConnectionReset = -101;
constexpr int kErrConnectionRefused = -102;
constexpr int kErrNameNotResolved = -105;
constexpr int kErrConnectionTimedOut = -118;
constexpr int kErrEmptyResponse = -324;
constexpr int kErrResponseHeadersMultipleContentLength = -346;
constexpr int kErrConnectionFailed = -104;
constexpr int kErrSslProtocolError = -107;

constexpr size_t kPieceSize = 64 * 1024;

// Runs the function on the IO thread and waits for it; false when the thread does not run or the
// function did not end in time (it still runs later, on what it shares).
bool runOnIo(std::function<void()> function, int timeoutMs);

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

bool isLoopbackHost(const std::string& name);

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

// Writes the head of the answer; a known length is kept, otherwise the body goes chunked.
void sendHead(Exchange& exchange, int64_t length);

// The hooks a load begins with: the before-load hook (which may rewrite, cancel or hold the request),
// then the handler lookup (a provider's answer, or none for the network). False when the load ends there
// (refused, or a hook timed out), with the failure given.
bool runLoadHooks(Exchange& exchange, CefRefPtr<CefResourceHandler>* handler);

// The answer of a resource handler the hooks supplied.
bool answerFromHandler(Exchange& exchange, CefRefPtr<CefResourceHandler> handler);

// The network's answer to the (possibly rewritten) request.
bool answerFromNetwork(Exchange& exchange);

}  // namespace cefproxy
