#include "cef/resource_manager.h"

#include "cef/mime.h"
#include "cef/url.h"

#include <utility>

CefResourceManager::Request::Request(CefRefPtr<CefRequest> request, CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> frame)
    : url_(request ? request->GetURL().ToString() : std::string()),
      request_(std::move(request)),
      browser_(std::move(browser)),
      frame_(std::move(frame)) {}

void CefResourceManager::Request::Continue(CefRefPtr<CefResourceHandler> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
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
