/*
 * Implements the request filter rules. REQUEST_FILTER_TYPES maps a rule's "type" to a factory, and
 * XRequestFilter uses it to create and own one handler, whose Init keeps the rule dictionary and
 * builds its selecter. Filter checks the selecter, looks up "action" in the table the base
 * constructor fills with the five virtual actions, and lets the subclass edit the request in
 * place. Headers and query go through editHeaders and editQuery, which read, change and write back
 * the whole map; URL parts go through setters.
 */
#include "resource/xrequestfilter.h"

#include "cef/logging.h"
#include "platform/secretmask.h"
#include "resource/xregex.h"
#include "resource/xrulename.h"

#include <utility>

namespace {

// Each factory returns a new handler owned by the caller; XRequestFilter deletes the one it holds.
template <typename Handler>
std::function<XRequestFilterHandler*()> makeFilter() {
  return [] { return new Handler(); };
}

// Exactly the five names bound in the XRequestFilterHandler constructor.
bool isAction(const std::string& word) {
  return word == "add" || word == "update" || word == "remove" || word == "replace" || word == "insert";
}

std::string urlOf(const scoped_refptr<XRequestWrapper>& wrapper) {
  CefRefPtr<CefRequest> request = wrapper->GetRequest();
  // A wrapper without a request yields an empty URL.
  return request ? request->GetURL().ToString() : std::string();
}

// Header edits work on a copy of the map that is written back whole.
void editHeaders(const scoped_refptr<XRequestWrapper>& wrapper,
                 const std::function<void(CefRequest::HeaderMap&)>& edit) {
  CefRefPtr<CefRequest> request = wrapper->GetRequest();
  if (!request) return;
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  edit(headers);
  request->SetHeaderMap(headers);
}

// Query edits parse the query into its pairs and always write the joined pairs back.
void editQuery(const scoped_refptr<XRequestWrapper>& wrapper,
               const std::function<void(std::map<std::string, std::string>&)>& edit) {
  CefRefPtr<CefRequest> request = wrapper->GetRequest();
  if (!request) return;
  // A std::map holds the pairs, so keys are unique and sorted, and the query is rejoined in key
  // order even when the edit changes nothing.
  std::map<std::string, std::string> pairs = ParseQueryString(GetQueryFromUrl(request->GetURL().ToString()));
  edit(pairs);
  SetQuery(JoinQueryString(pairs), request);
}

}  // namespace

const std::map<std::string, std::function<XRequestFilterHandler*()>> REQUEST_FILTER_TYPES = {
    {"Header", makeFilter<XHeaderRequestFilterHandler>()},
    {"Scheme", makeFilter<XSchemeRequestFilterHandler>()},
    {"Host", makeFilter<XHostRequestHeaderFilterHandler>()},
    {"Path", makeFilter<XPathRequestHeaderFilterHandler>()},
    {"Query", makeFilter<XQueryRequestHeaderFilterHandler>()},
    {"Fragment", makeFilter<XFragmentRequestHeaderFilterHandler>()},
};

XRequestFilterHandler::XRequestFilterHandler() {
  // Each lambda calls through this, so by the time Filter runs it reaches the subclass override.
  actions["add"] = [this](scoped_refptr<XRequestWrapper> wrapper) { Add(std::move(wrapper)); };
  actions["update"] = [this](scoped_refptr<XRequestWrapper> wrapper) { Update(std::move(wrapper)); };
  actions["remove"] = [this](scoped_refptr<XRequestWrapper> wrapper) { Remove(std::move(wrapper)); };
  actions["replace"] = [this](scoped_refptr<XRequestWrapper> wrapper) { Replace(std::move(wrapper)); };
  actions["insert"] = [this](scoped_refptr<XRequestWrapper> wrapper) { Insert(std::move(wrapper)); };
}

XRequestFilterHandler::~XRequestFilterHandler() {
  selecter = nullptr;
  config = nullptr;
}

void XRequestFilterHandler::Init(CefRefPtr<CefDictionaryValue> rule) {
  // A null or invalid rule leaves config null, so IsValid and Filter both answer false.
  if (!rule || !rule->IsValid()) return;
  config = rule;
  // The rule is named before "name" is read below, so name reflects whatever NameRuleIfUnnamed
  // sets.
  NameRuleIfUnnamed(config);
  // A "selecter" of any other type is ignored, and the rule then chooses every request.
  if (config->GetType("selecter") == VTYPE_DICTIONARY) selecter = new XRequestSelecter(config->GetDictionary("selecter"));
  name = config->GetString("name").ToString();
}

bool XRequestFilterHandler::IsValid() {
  if (!config) return false;
  if (config->GetType("action") != VTYPE_STRING || !isAction(config->GetString("action").ToString())) return false;
  if (config->GetType("key") != VTYPE_STRING || config->GetString("key").empty()) return false;
  return config->GetType("value") == VTYPE_STRING;
}

bool XRequestFilterHandler::Filter(scoped_refptr<XRequestWrapper> wrapper) {
  if (!config || !wrapper) return false;
  const std::string action = ConfigString("action");
  // The selecter is checked before any action, so a request it does not choose is left as it was.
  if (selecter && !selecter->Match(wrapper)) return false;
  const auto bound = actions.find(action);
  // An action missing from the table changes nothing, but the rule still logs and returns its
  // "break".
  if (bound != actions.end()) bound->second(wrapper);
  const std::string url = urlOf(wrapper);
  // GetConfigValue gives a fresh empty value rather than null when "name" is absent.
  const std::string ruleName = GetConfigValue("name")->GetString().ToString();
  // The log line is built only when the minimum level is 0 or lower, and the URL passes through
  // the secret mask first.
  if (cef_get_min_log_level() <= 0) {
    CefRefPtr<CefBrowser> browser = wrapper->GetBrowser();
    CefRefPtr<CefFrame> frame = wrapper->GetFrame();
    LOG(INFO) << "browser[" << (browser ? browser->GetIdentifier() : -1) << "]->frame["
              << (frame ? frame->GetIdentifier() : int64{-1}) << "]: " << ruleName << " Filter Request ("
              << platform::maskSecretsInText(url) << ")";
  }
  return config->GetBool("break");
}

CefRefPtr<CefValue> XRequestFilterHandler::GetConfigValue(const std::string& key) {
  if (config && config->IsValid() && config->HasKey(key)) return config->GetValue(key);
  return CefValue::Create();
}

std::string XRequestFilterHandler::RegexReplace(const std::string& input, const std::string& pattern,
                                                const std::string& format) {
  std::string result;
  // On failure the input comes back unchanged; for example, pattern "(" leaves the part as it was.
  return xregex::ReplaceAll(input, pattern, format, result) ? result : input;
}

// config must be set; the action methods in this file run only from Filter, which has already
// checked it.
std::string XRequestFilterHandler::ConfigString(const char* key) { return config->GetString(key).ToString(); }

// Header.

void XHeaderRequestFilterHandler::Add(scoped_refptr<XRequestWrapper> wrapper) {
  const CefString key = ConfigString("key");
  const CefString value = ConfigString("value");
  // Emplacing into the header multimap always adds another entry, even when the name is already
  // present.
  editHeaders(wrapper, [&](CefRequest::HeaderMap& headers) { headers.emplace(key, value); });
}

void XHeaderRequestFilterHandler::Insert(scoped_refptr<XRequestWrapper> wrapper) { Add(std::move(wrapper)); }

void XHeaderRequestFilterHandler::Update(scoped_refptr<XRequestWrapper> wrapper) {
  const CefString key = ConfigString("key");
  const CefString value = ConfigString("value");
  editHeaders(wrapper, [&](CefRequest::HeaderMap& headers) {
    // Erasing every entry of the name first leaves exactly one entry, holding the new value.
    headers.erase(key);
    headers.emplace(key, value);
  });
}

void XHeaderRequestFilterHandler::Replace(scoped_refptr<XRequestWrapper> wrapper) { Update(std::move(wrapper)); }

void XHeaderRequestFilterHandler::Remove(scoped_refptr<XRequestWrapper> wrapper) {
  const CefString key = ConfigString("key");
  const CefString value = ConfigString("value");
  editHeaders(wrapper, [&](CefRequest::HeaderMap& headers) {
    // An empty value removes every entry of the name.
    if (value.empty()) {
      headers.erase(key);
      return;
    }
    const auto range = headers.equal_range(key);
    for (auto entry = range.first; entry != range.second; ++entry) {
      if (entry->second == value) {
        // Only the first entry with that value goes, and returning at once avoids using the erased
        // iterator.
        headers.erase(entry);
        return;
      }
    }
  });
}

// Query.

void XQueryRequestHeaderFilterHandler::Add(scoped_refptr<XRequestWrapper> wrapper) {
  const std::string key = ConfigString("key");
  const std::string value = ConfigString("value");
  // emplace keeps an existing value, so with a=1 present, adding a=2 leaves a=1.
  editQuery(wrapper, [&](std::map<std::string, std::string>& pairs) { pairs.emplace(key, value); });
}

void XQueryRequestHeaderFilterHandler::Insert(scoped_refptr<XRequestWrapper> wrapper) { Add(std::move(wrapper)); }

void XQueryRequestHeaderFilterHandler::Update(scoped_refptr<XRequestWrapper> wrapper) {
  const std::string key = ConfigString("key");
  const std::string value = ConfigString("value");
  editQuery(wrapper, [&](std::map<std::string, std::string>& pairs) {
    const auto found = pairs.find(key);
    // Update never creates a key that is absent.
    if (found != pairs.end()) found->second = value;
  });
}

void XQueryRequestHeaderFilterHandler::Replace(scoped_refptr<XRequestWrapper> wrapper) { Update(std::move(wrapper)); }

void XQueryRequestHeaderFilterHandler::Remove(scoped_refptr<XRequestWrapper> wrapper) {
  const std::string key = ConfigString("key");
  // Removing an absent key still rewrites the query.
  editQuery(wrapper, [&](std::map<std::string, std::string>& pairs) { pairs.erase(key); });
}

// Scheme, host, path and fragment: update sets the part, replace rewrites it; the other actions are
// accepted and change nothing.

#define LUM_DEFINE_URL_PART_FILTER(ClassName, Getter, Setter)                                        \
  void ClassName::Add(scoped_refptr<XRequestWrapper>) {}                                             \
  void ClassName::Insert(scoped_refptr<XRequestWrapper>) {}                                          \
  void ClassName::Remove(scoped_refptr<XRequestWrapper>) {}                                          \
  void ClassName::Update(scoped_refptr<XRequestWrapper> wrapper) {                                   \
    if (CefRefPtr<CefRequest> request = wrapper->GetRequest()) Setter(ConfigString("value"), request); \
  }                                                                                                  \
  void ClassName::Replace(scoped_refptr<XRequestWrapper> wrapper) {                                  \
    CefRefPtr<CefRequest> request = wrapper->GetRequest();                                           \
    if (!request) return;                                                                            \
    const std::string part = Getter(request->GetURL().ToString());                                   \
    Setter(RegexReplace(part, ConfigString("key"), ConfigString("value")), request);                 \
  }

// Replace runs "key" as a pattern over the current part with "value" as the format; for example,
// path "/a/b" with key "a" and value "c" becomes "/c/b".
LUM_DEFINE_URL_PART_FILTER(XSchemeRequestFilterHandler, GetSchemeFromUrl, SetScheme)
LUM_DEFINE_URL_PART_FILTER(XHostRequestHeaderFilterHandler, GetHostFromUrl, SetHost)
LUM_DEFINE_URL_PART_FILTER(XPathRequestHeaderFilterHandler, GetPathFromUrl, SetPath)
LUM_DEFINE_URL_PART_FILTER(XFragmentRequestHeaderFilterHandler, GetFragmentFromUrl, SetFragment)

#undef LUM_DEFINE_URL_PART_FILTER

XRequestFilter::XRequestFilter(CefRefPtr<CefDictionaryValue> rule, XResourceManager* owner) : owner(owner) {
  // A null rule or an unknown "type" leaves handler null, and IsValid and Filter then answer
  // false.
  if (!rule) return;
  const auto kind = REQUEST_FILTER_TYPES.find(rule->GetString("type").ToString());
  if (kind == REQUEST_FILTER_TYPES.end()) return;
  handler = kind->second();
  handler->Init(rule);
}

// The filter owns its handler from the factory and deletes it here.
XRequestFilter::~XRequestFilter() { delete handler; }

bool XRequestFilter::IsValid() { return handler && handler->IsValid(); }

bool XRequestFilter::Filter(scoped_refptr<XRequestWrapper> wrapper) { return handler && handler->Filter(wrapper); }
