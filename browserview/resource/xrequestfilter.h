#pragma once

#include "cef/refcount.h"
#include "cef/values.h"
#include "resource/xrequestselecter.h"
#include "resource/xrequestwrapper.h"

#include <functional>
#include <map>
#include <string>

class XResourceManager;

// Rewrites the requests its selecter chooses: one part of the URL, or the headers. The rule object is read
// anew on every call; all changes go into the request itself.
class XRequestFilterHandler {
 public:
  XRequestFilterHandler();
  virtual ~XRequestFilterHandler();
  XRequestFilterHandler(const XRequestFilterHandler&) = delete;
  XRequestFilterHandler& operator=(const XRequestFilterHandler&) = delete;

  void Init(CefRefPtr<CefDictionaryValue> rule);
  // A known "action", a non-empty string "key" and a string "value".
  virtual bool IsValid();
  // Runs the action on a request the selecter chooses (a rule without a selecter chooses every request)
  // and answers the rule's "break"; false, and nothing done, for a request it does not choose.
  virtual bool Filter(scoped_refptr<XRequestWrapper> wrapper);
  virtual void Add(scoped_refptr<XRequestWrapper> wrapper) {}
  virtual void Update(scoped_refptr<XRequestWrapper> wrapper) {}
  virtual void Remove(scoped_refptr<XRequestWrapper> wrapper) {}
  virtual void Replace(scoped_refptr<XRequestWrapper> wrapper) {}
  virtual void Insert(scoped_refptr<XRequestWrapper> wrapper) {}

  // The rule's value under the key, or a new empty value.
  CefRefPtr<CefValue> GetConfigValue(const std::string& key);
  // Every match of the pattern replaced by the format; the input itself for an invalid pattern.
  std::string RegexReplace(const std::string& input, const std::string& pattern, const std::string& format);

 protected:
  std::string ConfigString(const char* key);

  std::string name;
  std::map<std::string, std::function<void(scoped_refptr<XRequestWrapper>)>> actions;
  CefRefPtr<CefDictionaryValue> config;
  scoped_refptr<XRequestSelecter> selecter;
};

#define LUM_DECLARE_FILTER_KIND(ClassName)                              \
  class ClassName : public XRequestFilterHandler {                      \
   public:                                                              \
    void Add(scoped_refptr<XRequestWrapper> wrapper) override;          \
    void Update(scoped_refptr<XRequestWrapper> wrapper) override;       \
    void Remove(scoped_refptr<XRequestWrapper> wrapper) override;       \
    void Replace(scoped_refptr<XRequestWrapper> wrapper) override;      \
    void Insert(scoped_refptr<XRequestWrapper> wrapper) override;       \
  }

// The header multimap: add and insert add an entry, update and replace leave one entry of the name,
// remove takes the entry of that value (or every entry of the name for an empty value).
LUM_DECLARE_FILTER_KIND(XHeaderRequestFilterHandler);
// The scheme, host, path and fragment: update sets the part, replace rewrites it by expression.
LUM_DECLARE_FILTER_KIND(XSchemeRequestFilterHandler);
LUM_DECLARE_FILTER_KIND(XHostRequestHeaderFilterHandler);
LUM_DECLARE_FILTER_KIND(XPathRequestHeaderFilterHandler);
// The query's pairs: add a missing key, update a present one, remove one; the query is written back in
// its canonical form.
LUM_DECLARE_FILTER_KIND(XQueryRequestHeaderFilterHandler);
LUM_DECLARE_FILTER_KIND(XFragmentRequestHeaderFilterHandler);

#undef LUM_DECLARE_FILTER_KIND

// The holder of one filter rule, with a handler of the kind its "type" names, or none.
class XRequestFilter : public base::RefCountedThreadSafe<XRequestFilter> {
 public:
  XRequestFilter(CefRefPtr<CefDictionaryValue> rule, XResourceManager* owner);

  bool IsValid();
  bool Filter(scoped_refptr<XRequestWrapper> wrapper);

 private:
  friend class base::RefCountedThreadSafe<XRequestFilter>;
  ~XRequestFilter();

  XResourceManager* owner;
  XRequestFilterHandler* handler = nullptr;
};
