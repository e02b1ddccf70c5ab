#pragma once

#include "cef/cefstring.h"
#include "cef/refcount.h"

#include <map>
#include <mutex>

// The head of a response as the response hooks see it. Any thread; each access is locked.
class CefResponse : public virtual CefBaseRefCounted {
 public:
  typedef std::multimap<CefString, CefString> HeaderMap;

  // A new response with status 0 (no answer yet).
  static CefRefPtr<CefResponse> Create();

  bool IsReadOnly() const { return false; }
  int GetStatus() const;
  void SetStatus(int status);
  CefString GetStatusText() const;
  void SetStatusText(const CefString& statusText);
  CefString GetMimeType() const;
  void SetMimeType(const CefString& mimeType);
  // The first header of that name, compared without regard to case; empty when there is none.
  CefString GetHeader(const CefString& name) const;
  void GetHeaderMap(HeaderMap& headerMap) const;
  void SetHeaderMap(const HeaderMap& headerMap);

 private:
  CefResponse() = default;
  ~CefResponse() override = default;

  mutable std::mutex mutex_;
  int status_ = 0;
  CefString statusText_;
  CefString mimeType_;
  HeaderMap headers_;

  IMPLEMENT_REFCOUNTING(CefResponse);
};
