#pragma once

#include "cef/basetypes.h"
#include "cef/cefstring.h"
#include "cef/refcount.h"

#include <map>
#include <mutex>

// One request as the engine hands it to the request hooks: URL, method, headers and the identifier that
// names it from the first hook to the completion. Filters change URL and headers through it, and the
// engine loads what it holds afterwards. Any thread; each access is locked.
class CefRequest : public virtual CefBaseRefCounted {
 public:
  // Several entries may share a name; names keep their case.
  typedef std::multimap<CefString, CefString> HeaderMap;

  // A new GET request without URL, headers or identifier (0).
  static CefRefPtr<CefRequest> Create();

  bool IsReadOnly() const { return false; }
  CefString GetURL() const;
  void SetURL(const CefString& url);
  CefString GetMethod() const;
  void SetMethod(const CefString& method);
  void GetHeaderMap(HeaderMap& headerMap) const;
  void SetHeaderMap(const HeaderMap& headerMap);
  // Sets the URL, the method and the headers in one step.
  void Set(const CefString& url, const CefString& method, const HeaderMap& headerMap);
  // The same number from the first hook of a load to its end, also across a redirect or a restart.
  uint64 GetIdentifier() const;

  // The stand-in's request layer numbers the requests it hands to the hooks.
  void SetIdentifier(uint64 identifier);

 private:
  CefRequest() = default;
  ~CefRequest() override = default;

  mutable std::mutex mutex_;
  CefString url_;
  CefString method_ = "GET";
  HeaderMap headers_;
  uint64 identifier_ = 0;

  IMPLEMENT_REFCOUNTING(CefRequest);
};
