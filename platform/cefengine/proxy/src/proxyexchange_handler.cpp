// The answer of a resource handler the hooks supplied, read from it piece by piece.
#include "proxyexchange_internal.h"

#include <ostream>

namespace cefproxy {

// The answer of a resource handler the hooks supplied.
bool answerFromHandler(Exchange& exchange, CefRefPtr<CefResourceHandler> handler) {
  const int timeoutMs = exchange.impl.settings.hookTimeoutMs;
  CefRefPtr<WaitingCallback> ready = new WaitingCallback();
  // A handler that declines the request ends the load as aborted.
  if (!handler->ProcessRequest(exchange.request, ready.get())) {
    exchange.fail(kErrAborted);
    return false;
  }
  bool allowed = false;
  // Waits for the handler to signal readiness; no signal within the hook timeout, or a cancel,
  // cancels the handler.
  if (!ready->Wait(timeoutMs, &allowed) || !allowed) {
    handler->Cancel();
    exchange.fail(allowed ? kErrTimedOut : kErrAborted);
    return false;
  }
  int64 length = -1;
  CefString redirect;
  // Preset so that a handler that sets no status answers 200; a status of zero or less is also
  // reset to 200 below.
  exchange.response->SetStatus(200);
  handler->GetResponseHeaders(exchange.response, length, redirect);
  // A redirect becomes a bodiless 302 with Location, and its length of 0 means no body is read.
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
  // For HEAD or an empty body only the head is sent, and the handler's body is never read.
  if (exchange.headRequest || length == 0) {
    body.flush();
    exchange.complete(UR_SUCCESS);
    return body.good();
  }
  char piece[kPieceSize];
  while (true) {
    int bytesRead = 0;
    CefRefPtr<WaitingCallback> more = new WaitingCallback();
    // A false return marks the body's end: the loop stops and the load completes as a success.
    if (!handler->ReadResponse(piece, static_cast<int>(sizeof piece), bytesRead, more.get())) break;
    if (bytesRead == 0) {
      // The handler answers later through the callback.
      bool go = false;
      // If no continue arrives in time, the page's connection is cut so that a chunked answer does
      // not look whole.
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
    // A failed write means the page's connection is gone, so the load is reported as canceled.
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

}  // namespace cefproxy
