/*
 * Routes resource loads to owned providers kept sorted by ascending order. OnBeforeResourceLoad
 * asks each provider in turn with a fresh Request, and the first to continue with a handler has it
 * stored under the request's identifier. GetResourceHandler later takes that handler out by the
 * same identifier, so for one request the two calls must come in that order. One mutex guards both
 * the provider list and the pending handlers.
 */
#include "cef/resource_manager.h"

#include "cef/mime.h"
#include "cef/url.h"

#include <algorithm>
#include <utility>

CefResourceManager::Request::Request(CefRefPtr<CefRequest> request, CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> frame)
    : url_(request ? request->GetURL().ToString() : std::string()),
      request_(std::move(request)),
      browser_(std::move(browser)),
      frame_(std::move(frame)) {}

void CefResourceManager::Request::Continue(CefRefPtr<CefResourceHandler> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first decision counts; later Continue or Stop calls are ignored, so a provider cannot
  // change its answer.
  if (decision_ != Decision::kPending) return;
  decision_ = Decision::kContinued;
  handler_ = std::move(handler);
}

void CefResourceManager::Request::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (decision_ != Decision::kPending) return;
  decision_ = Decision::kStopped;
}

CefResourceManager::Request::Decision CefResourceManager::Request::decision() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decision_;
}

CefRefPtr<CefResourceHandler> CefResourceManager::Request::handler() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handler_;
}

std::string CefResourceManager::GetMimeType(const std::string& url) {
  CefURLParts parts;
  std::string path;
  if (CefParseURL(url, parts)) path = parts.path.ToString();
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos) {
    const std::string type = CefGetMimeType(path.substr(dot + 1)).ToString();
    if (!type.empty()) return type;
  }
  return "text/html";
}

CefResourceManager::~CefResourceManager() = default;

void CefResourceManager::AddProvider(Provider* provider, int order, const std::string& identifier) {
  // A null provider is dropped; otherwise the manager owns it and deletes it when it is removed.
  if (!provider) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // After every provider of the same or a lower order: equal orders keep the order they were added in.
  const auto at = std::upper_bound(providers_.begin(), providers_.end(), order,
                                   [](int value, const Entry& entry) { return value < entry.order; });
  providers_.insert(at, Entry{order, identifier, std::unique_ptr<Provider>(provider)});
}

void CefResourceManager::RemoveProviders(const std::string& identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removes and deletes every provider with that identifier; the rest keep their relative order.
  providers_.erase(std::remove_if(providers_.begin(), providers_.end(),
                                  [&](const Entry& entry) { return entry.identifier == identifier; }),
                   providers_.end());
}

void CefResourceManager::RemoveAllProviders() {
  std::lock_guard<std::mutex> lock(mutex_);
  providers_.clear();
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                            CefRefPtr<CefRequest> request,
                                                            CefRefPtr<CefRequestCallback> callback) {
  (void)callback;
  if (!request) return RV_CONTINUE;
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops any handler left under this identifier by an earlier load, so GetResourceHandler sees
  // only this pass's answer.
  pending_.erase(request->GetIdentifier());
  // The providers decide at once here, so the request goes on without waiting for the callback.
  for (const Entry& entry : providers_) {
    // Each provider gets its own Request object, so a decision by one cannot carry over to the
    // next.
    scoped_refptr<Request> asked = new Request(request, browser, frame);
    // A provider returning false declines, and the next one is asked.
    if (!entry.provider->OnRequest(asked)) continue;
    const Request::Decision decision = asked->decision();
    // Stop ends the search with no handler stored, so GetResourceHandler returns null for this
    // request.
    if (decision == Request::Decision::kStopped) break;
    if (decision == Request::Decision::kContinued) {
      CefRefPtr<CefResourceHandler> handler = asked->handler();
      // Continuing with a null handler is treated like declining.
      if (!handler) continue;
      pending_[request->GetIdentifier()] = handler;
      break;
    }
    // A provider that took the request without deciding: it answers no one, so the next is asked.
    entry.provider->OnRequestCanceled(asked);
  }
  return RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                     CefRefPtr<CefFrame> frame,
                                                                     CefRefPtr<CefRequest> request) {
  (void)browser;
  (void)frame;
  if (!request) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // The handler is handed out only once; because it is erased here, a second call for the same
  // identifier gets null.
  const auto found = pending_.find(request->GetIdentifier());
  if (found == pending_.end()) return nullptr;
  CefRefPtr<CefResourceHandler> handler = found->second;
  pending_.erase(found);
  return handler;
}
