#pragma once

#include "cef/basetypes.h"
#include "cef/cefstring.h"
#include "cef/refcount.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// One piece of a request body; the request layer hands bodies over as one piece of bytes.
class CefPostDataElement : public virtual CefBaseRefCounted {
 public:
  enum Type { PDE_TYPE_EMPTY = 0, PDE_TYPE_BYTES, PDE_TYPE_FILE };

  static CefRefPtr<CefPostDataElement> Create();

  bool IsReadOnly() const { return false; }
  void SetToEmpty();
  void SetToBytes(size_t size, const void* bytes);
  Type GetType() const;
  size_t GetBytesCount() const;
  // Copies at most size bytes; answers how many.
  size_t GetBytes(size_t size, void* bytes) const;

 private:
  CefPostDataElement() = default;
  ~CefPostDataElement() override = default;

  mutable std::mutex mutex_;
  Type type_ = PDE_TYPE_EMPTY;
  std::string bytes_;

  IMPLEMENT_REFCOUNTING(CefPostDataElement);
};

class CefPostData : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefRefPtr<CefPostDataElement>> ElementVector;

  static CefRefPtr<CefPostData> Create();

  bool IsReadOnly() const { return false; }
  size_t GetElementCount() const;
  void GetElements(ElementVector& elements) const;
  bool RemoveElement(CefRefPtr<CefPostDataElement> element);
  bool AddElement(CefRefPtr<CefPostDataElement> element);
  void RemoveElements();
  // The bytes of every element in order (the request layer's own use).
  std::string ToBytes() const;

 private:
  CefPostData() = default;
  ~CefPostData() override = default;

  mutable std::mutex mutex_;
  ElementVector elements_;

  IMPLEMENT_REFCOUNTING(CefPostData);
};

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
  // The body; none for a request without one.
  CefRefPtr<CefPostData> GetPostData() const;
  void SetPostData(CefRefPtr<CefPostData> postData);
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
  CefRefPtr<CefPostData> postData_;
  uint64 identifier_ = 0;

  IMPLEMENT_REFCOUNTING(CefRequest);
};
