/*
 * Holds a response's status, status text, MIME type and headers under one mutex. GetHeader looks a
 * name up ignoring ASCII case by scanning every header entry.
 */
#include "cef/response.h"

namespace {

// Only A to Z are folded; every other unit, including non-ASCII letters, must match exactly.
char16_t lowerAsciiUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool sameName(const CefString& a, const CefString& b) {
  const std::u16string& x = a.ToString16();
  const std::u16string& y = b.ToString16();
  // Folding maps one unit to one unit, so names of different lengths can never match.
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (lowerAsciiUnit(x[i]) != lowerAsciiUnit(y[i])) return false;
  }
  return true;
}

}  // namespace

CefRefPtr<CefResponse> CefResponse::Create() { return new CefResponse(); }

int CefResponse::GetStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void CefResponse::SetStatus(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

CefString CefResponse::GetStatusText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statusText_;
}

void CefResponse::SetStatusText(const CefString& statusText) {
  std::lock_guard<std::mutex> lock(mutex_);
  statusText_ = statusText;
}

CefString CefResponse::GetMimeType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mimeType_;
}

void CefResponse::SetMimeType(const CefString& mimeType) {
  std::lock_guard<std::mutex> lock(mutex_);
  mimeType_ = mimeType;
}

CefString CefResponse::GetHeader(const CefString& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : headers_) {
    // The first matching entry in iteration order wins when names differ only in case, such as
    // Content-Type and content-type.
    if (sameName(entry.first, name)) return entry.second;
  }
  // A missing header gives an empty string, the same as a header whose value is empty.
  return CefString();
}

void CefResponse::GetHeaderMap(HeaderMap& headerMap) const {
  std::lock_guard<std::mutex> lock(mutex_);
  headerMap = headers_;
}

void CefResponse::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> lock(mutex_);
  headers_ = headerMap;
}
