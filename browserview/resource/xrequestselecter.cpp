/*
 * Builds and evaluates request selecters from rule dictionaries. An XRequestSelecter looks up the
 * object's "type" in REQUEST_SELECTER_TYPES, creates a handler of that kind and owns it. Each
 * kind's Match first requires the base conditions, which are the nested "selecter" or "provider"
 * if either is present. It then compares one property of the request against "key" as a whole-text
 * regular expression; the header kind only checks that the header is present. The array kind nests
 * further XRequestSelecter objects and accepts a request that any of them accepts.
 */
#include "resource/xrequestselecter.h"

#include "resource/xregex.h"
#include "resource/xresourceprovider.h"
#include "resource/xrulename.h"

#include <utility>

namespace {

// Each call of the returned function allocates a fresh handler. The caller, XRequestSelecter,
// takes ownership and later deletes it.
template <typename Handler>
std::function<XRequestSelecterHandler*()> makeSelecter() {
  return [] { return new Handler(); };
}

}  // namespace

// An unknown "type" has no entry here, so XRequestSelecter gets no handler and reports itself
// invalid.
const std::map<std::string, std::function<XRequestSelecterHandler*()>> REQUEST_SELECTER_TYPES = {
    {"Array", makeSelecter<XArraySelecterHandler>()},
    {"FileName", makeSelecter<XFileNameRequestSelecterHandler>()},
    {"Header", makeSelecter<XHeaderRequestSelecterHandler>()},
    {"FileType", makeSelecter<XFileTypeRequestSelecterHandler>()},
    {"Scheme", makeSelecter<XSchemeRequestSelecterHandler>()},
    {"Host", makeSelecter<XHostRequestSelecterHandler>()},
    {"Path", makeSelecter<XPathRequestSelecterHandler>()},
    {"Query", makeSelecter<XQueryRequestSelecterHandler>()},
    {"Fragment", makeSelecter<XFragmentRequestSelecterHandler>()},
    {"FrameName", makeSelecter<XFrameNameRequestSelecterHandler>()},
};

XRequestSelecterHandler::~XRequestSelecterHandler() {
  provider = nullptr;
  selecter = nullptr;
  config = nullptr;
}

// An absent or invalid object leaves config null, which makes every keyed kind invalid through
// IsKeyValid. NameRuleIfUnnamed runs before "name" is read, so name holds whatever that call
// leaves in the config. A "selecter" or "provider" that is not a dictionary is ignored rather than
// causing a failure.
void XRequestSelecterHandler::Init(CefRefPtr<CefDictionaryValue> object) {
  if (!object || !object->IsValid()) return;
  config = object;
  NameRuleIfUnnamed(config);
  if (config->GetType("selecter") == VTYPE_DICTIONARY) selecter = new XRequestSelecter(config->GetDictionary("selecter"));
  if (config->GetType("provider") == VTYPE_DICTIONARY) provider = new XResourceProvider(config->GetDictionary("provider"));
  name = config->GetString("name").ToString();
}

// Only nested conditions that exist are checked. With neither present the base is valid, so a
// keyed kind's validity rests on its "key" alone.
bool XRequestSelecterHandler::IsValid() {
  if (selecter && !selecter->IsValid()) return false;
  if (provider && !provider->IsValid()) return false;
  return true;
}

// Example: with only a nested provider, a request passes only when that provider has a resource
// for it. With both present, a failed selecter still lets the provider decide.
bool XRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  if (!selecter && !provider) return true;
  if (selecter && selecter->Match(wrapper)) return true;
  return provider && provider->HasResource(wrapper);
}

bool XRequestSelecterHandler::RegexMatch(const std::string& pattern, const std::string& text) {
  return xregex::WholeMatch(pattern, text);
}

// The qualified call runs the base's checks directly. A virtual IsValid call here would come back
// to a kind's override, which itself calls IsKeyValid.
bool XRequestSelecterHandler::IsKeyValid() {
  if (!XRequestSelecterHandler::IsValid()) return false;
  return config && config->GetType("key") == VTYPE_STRING && !config->GetString("key").empty();
}

std::string XRequestSelecterHandler::Key() { return config ? config->GetString("key").ToString() : std::string(); }

std::string XRequestSelecterHandler::UrlType() {
  return config ? config->GetString("url-type").ToString() : std::string();
}

bool XFileNameRequestSelecterHandler::IsValid() { return IsKeyValid(); }
bool XFileNameRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  return XRequestSelecterHandler::Match(wrapper) &&
         RegexMatch(Key(), GetFileNameFromUrl(wrapper->GetUrl(UrlType())));
}

bool XSchemeRequestSelecterHandler::IsValid() { return IsKeyValid(); }
bool XSchemeRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  return XRequestSelecterHandler::Match(wrapper) && RegexMatch(Key(), GetSchemeFromUrl(wrapper->GetUrl(UrlType())));
}

bool XHostRequestSelecterHandler::IsValid() { return IsKeyValid(); }
bool XHostRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  return XRequestSelecterHandler::Match(wrapper) && RegexMatch(Key(), GetHostFromUrl(wrapper->GetUrl(UrlType())));
}

bool XPathRequestSelecterHandler::IsValid() { return IsKeyValid(); }
bool XPathRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  return XRequestSelecterHandler::Match(wrapper) && RegexMatch(Key(), GetPathFromUrl(wrapper->GetUrl(UrlType())));
}

bool XQueryRequestSelecterHandler::IsValid() { return IsKeyValid(); }
bool XQueryRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  // The query is compared after sorting, so a key must list its pairs in key order. For "?b=2&a=1"
  // the text matched is "a=1&b=2".
  return XRequestSelecterHandler::Match(wrapper) &&
         RegexMatch(Key(), GetSortedQueryFromUrl(wrapper->GetUrl(UrlType())));
}

bool XFragmentRequestSelecterHandler::IsValid() { return IsKeyValid(); }
bool XFragmentRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  return XRequestSelecterHandler::Match(wrapper) &&
         RegexMatch(Key(), GetFragmentFromUrl(wrapper->GetUrl(UrlType())));
}

bool XFileTypeRequestSelecterHandler::IsValid() { return IsKeyValid(); }
bool XFileTypeRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  // The request's URL is used, not UrlType, so "url-type" has no effect on this kind. A missing
  // request fails the match.
  if (!XRequestSelecterHandler::Match(wrapper)) return false;
  CefRefPtr<CefRequest> request = wrapper->GetRequest();
  return request && RegexMatch(Key(), GetMimeTypeFromUrl(request->GetURL().ToString()));
}

bool XFrameNameRequestSelecterHandler::IsValid() { return IsKeyValid(); }
bool XFrameNameRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  if (!XRequestSelecterHandler::Match(wrapper)) return false;
  CefRefPtr<CefFrame> frame = wrapper->GetFrame();
  return frame && RegexMatch(Key(), frame->GetName().ToString());
}

bool XHeaderRequestSelecterHandler::IsValid() { return IsKeyValid(); }
// Unlike the other kinds, the key here is a literal header name, not a regular expression. A
// missing request fails the match.
bool XHeaderRequestSelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  if (!XRequestSelecterHandler::Match(wrapper)) return false;
  CefRefPtr<CefRequest> request = wrapper->GetRequest();
  if (!request) return false;
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  return headers.find(CefString(Key())) != headers.end();
}

XArraySelecterHandler::~XArraySelecterHandler() { elements.clear(); }

// Entries of "array" that are not dictionaries are skipped silently. Dictionary entries with an
// unknown type are kept and later make IsValid fail.
void XArraySelecterHandler::Init(CefRefPtr<CefDictionaryValue> object) {
  XRequestSelecterHandler::Init(object);
  if (!config || config->GetType("array") != VTYPE_LIST) return;
  CefRefPtr<CefListValue> list = config->GetList("array");
  for (size_t i = 0; i < list->GetSize(); ++i) {
    if (list->GetType(i) == VTYPE_DICTIONARY) elements.push_back(new XRequestSelecter(list->GetDictionary(i)));
  }
}

// An empty array is invalid, and a single invalid element invalidates the whole array.
bool XArraySelecterHandler::IsValid() {
  if (!XRequestSelecterHandler::IsValid() || elements.empty()) return false;
  for (const scoped_refptr<XRequestSelecter>& element : elements) {
    if (!element->IsValid()) return false;
  }
  return true;
}

// Elements are tried in list order and the first match ends the loop. The base conditions must
// hold first, so a nested selecter or provider narrows every element.
bool XArraySelecterHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  if (!XRequestSelecterHandler::Match(wrapper)) return false;
  for (const scoped_refptr<XRequestSelecter>& element : elements) {
    if (element->Match(wrapper)) return true;
  }
  return false;
}

// Init runs right after the handler is created, so a handler never exists here without its config.
XRequestSelecter::XRequestSelecter(CefRefPtr<CefDictionaryValue> config) {
  if (!config) return;
  const auto kind = REQUEST_SELECTER_TYPES.find(config->GetString("type").ToString());
  if (kind == REQUEST_SELECTER_TYPES.end()) return;
  handler = kind->second();
  handler->Init(config);
}

XRequestSelecter::~XRequestSelecter() { delete handler; }

bool XRequestSelecter::IsValid() { return handler && handler->IsValid(); }

bool XRequestSelecter::Match(scoped_refptr<XRequestWrapper> wrapper) { return handler && wrapper && handler->Match(wrapper); }
