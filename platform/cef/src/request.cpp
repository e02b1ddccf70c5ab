#include "cef/request.h"

CefRefPtr<CefRequest> CefRequest::Create() { return new CefRequest(); }

CefString CefRequest::GetURL() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return url_;
}

void CefRequest::SetURL(const CefString& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = url;
}

CefString CefRequest::GetMethod() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return method_;
}

void CefRequest::SetMethod(const CefString& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  method_ = method;
}

void CefRequest::GetHeaderMap(HeaderMap& headerMap) const {
  std::lock_guard<std::mutex> lock(mutex_);
  headerMap = headers_;
}

void CefRequest::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> lock(mutex_);
  headers_ = headerMap;
}

void CefRequest::Set(const CefString& url, const CefString& method, const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = url;
  method_ = method;
  headers_ = headerMap;
}

uint64 CefRequest::GetIdentifier() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identifier_;
}

void CefRequest::SetIdentifier(uint64 identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  identifier_ = identifier;
}
