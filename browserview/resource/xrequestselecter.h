#pragma once

#include "cef/refcount.h"
#include "cef/values.h"
#include "resource/xrequestwrapper.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class XRequestSelecter;
class XResourceProvider;

// Decides whether a rule applies to a request. A selecter object names its kind by "type" and compares
// one property of the request with its "key"; a nested "selecter" and a nested "provider" are further
// conditions, either of which suffices. Built once, then only read (also from the IO thread).
class XRequestSelecterHandler {
 public:
  XRequestSelecterHandler() = default;
  virtual ~XRequestSelecterHandler();
  XRequestSelecterHandler(const XRequestSelecterHandler&) = delete;
  XRequestSelecterHandler& operator=(const XRequestSelecterHandler&) = delete;

  virtual void Init(CefRefPtr<CefDictionaryValue> config);
  virtual bool IsValid();
  // The nested conditions: true without any; else the nested selecter, or failing it the nested provider.
  virtual bool Match(scoped_refptr<XRequestWrapper> wrapper);

  // Whole-text match; false for an invalid pattern.
  bool RegexMatch(const std::string& pattern, const std::string& text);

 protected:
  // The base's checks and a non-empty string "key".
  bool IsKeyValid();
  std::string Key();
  std::string UrlType();

  std::string name;
  CefRefPtr<CefDictionaryValue> config;
  scoped_refptr<XRequestSelecter> selecter;
  scoped_refptr<XResourceProvider> provider;
};

#define LUM_DECLARE_SELECTER_KIND(ClassName)                           \
  class ClassName : public XRequestSelecterHandler {                   \
   public:                                                             \
    bool IsValid() override;                                           \
    bool Match(scoped_refptr<XRequestWrapper> wrapper) override;       \
  }

// The file name of the "url-type" URL.
LUM_DECLARE_SELECTER_KIND(XFileNameRequestSelecterHandler);
// A header of exactly the name "key", whatever its value.
LUM_DECLARE_SELECTER_KIND(XHeaderRequestSelecterHandler);
// The MIME type of the request's own URL.
LUM_DECLARE_SELECTER_KIND(XFileTypeRequestSelecterHandler);
LUM_DECLARE_SELECTER_KIND(XSchemeRequestSelecterHandler);
LUM_DECLARE_SELECTER_KIND(XHostRequestSelecterHandler);
LUM_DECLARE_SELECTER_KIND(XPathRequestSelecterHandler);
// The sorted query of the "url-type" URL.
LUM_DECLARE_SELECTER_KIND(XQueryRequestSelecterHandler);
LUM_DECLARE_SELECTER_KIND(XFragmentRequestSelecterHandler);
// The name of the issuing frame.
LUM_DECLARE_SELECTER_KIND(XFrameNameRequestSelecterHandler);

#undef LUM_DECLARE_SELECTER_KIND

// Any one of the selecters of its "array" list, asked in order.
class XArraySelecterHandler : public XRequestSelecterHandler {
 public:
  ~XArraySelecterHandler() override;
  void Init(CefRefPtr<CefDictionaryValue> config) override;
  bool IsValid() override;
  bool Match(scoped_refptr<XRequestWrapper> wrapper) override;

 private:
  std::vector<scoped_refptr<XRequestSelecter>> elements;
};

// The holder through which every selecter is used: made from the selecter object, with a handler of the
// kind its "type" names, or none.
class XRequestSelecter : public base::RefCountedThreadSafe<XRequestSelecter> {
 public:
  explicit XRequestSelecter(CefRefPtr<CefDictionaryValue> config);

  // A handler exists and is valid.
  bool IsValid();
  // False without a handler.
  bool Match(scoped_refptr<XRequestWrapper> wrapper);

 private:
  friend class base::RefCountedThreadSafe<XRequestSelecter>;
  ~XRequestSelecter();

  XRequestSelecterHandler* handler = nullptr;
};

class XRequestFilterHandler;
class XResourceProviderHandler;

// The kinds of selecters, filters and providers by their "type" (exact, case-sensitive).
extern const std::map<std::string, std::function<XRequestSelecterHandler*()>> REQUEST_SELECTER_TYPES;
extern const std::map<std::string, std::function<XRequestFilterHandler*()>> REQUEST_FILTER_TYPES;
extern const std::map<std::string, std::function<XResourceProviderHandler*()>> RESOURCE_PROVIDER_TYPES;
