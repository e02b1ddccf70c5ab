/*
 * Builds the request side of the POST, GET and open-URL handlers. POST sends the params text as
 * the body after processInputContext; GET turns a params JSON object into a sorted,
 * percent-encoded query appended to the URL; open-URL sends nothing. Both sending handlers pass
 * cookies and a mode taken from flag through requestOptions, and sendGet or sendPost marks the
 * hand-over before the core is called.
 */
#include "httpagent/lumhttphandler.h"

#include "jsontext.h"
#include "sysutil.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <vector>

namespace {

XHttpRequestOptions requestOptions(const std::unordered_map<std::string, std::string>& cookies, bool flag) {
  XHttpRequestOptions options;
  options.cookies = cookies;
  options.mode = flag ? 1 : 2;
  return options;
}

// The query text of a params object: members in byte order of their names, names and values
// percent-encoded. Throws a Poco exception for params that are no object or hold a null member.
std::string queryOf(const std::string& params) {
  const Poco::JSON::Object::Ptr object = httpagent::parseJsonObject(params);
  std::vector<std::string> names;
  object->getNames(names);
  // Sorting makes the query independent of the object's member order: {"b":1,"a":2} gives a=2&b=1.
  std::sort(names.begin(), names.end());
  std::string query;
  for (const std::string& name : names) {
    if (!query.empty()) query += '&';
    // jsonValueText gives a string without quotes and a nested object or array as indented JSON
    // text, which is then encoded whole.
    query += sysutil::urlEncode(name) + "=" + sysutil::urlEncode(httpagent::jsonValueText(object->get(name)));
  }
  return query;
}

// The URL with the query added before any fragment, after '?' or, when it already has a query, '&'.
std::string withQuery(const std::string& url, const std::string& query) {
  if (query.empty()) return url;
  const size_t fragment = url.find('#');
  std::string base = url.substr(0, fragment);
  const std::string tail = fragment == std::string::npos ? std::string() : url.substr(fragment);
  if (base.find('?') == std::string::npos) {
    base += '?';
  } else if (base.back() != '?' && base.back() != '&') {
    base += '&';
  }
  return base + query + tail;
}

}  // namespace

LumHttpPostHandler::LumHttpPostHandler(int id, const std::string& name) : LumHttpHandler(id, name) {}
LumHttpPostHandler::~LumHttpPostHandler() = default;

void LumHttpPostHandler::request(IXHttpNetworkEvent* event, const std::string& url, const std::string& params,
                                 const std::unordered_map<std::string, std::string>& cookies, bool flag) {
  setEvent(event);
  sendPost(url, processInputContext(params), requestOptions(cookies, flag));
}

LumHttpGetHandler::LumHttpGetHandler(int id, const std::string& name) : LumHttpHandler(id, name) {}
LumHttpGetHandler::~LumHttpGetHandler() = default;

void LumHttpGetHandler::request(IXHttpNetworkEvent* event, const std::string& url, const std::string& params,
                                const std::unordered_map<std::string, std::string>& cookies, bool flag) {
  setEvent(event);
  std::string query;
  try {
    query = queryOf(processInputContext(params));
  } catch (const Poco::Exception&) {
    if (event) event->HttpLogging(0, "%s get request parse json error", name().c_str());
    return;
  }
  sendGet(withQuery(url, query), requestOptions(cookies, flag));
}

LumHttpOpenUrlHandler::LumHttpOpenUrlHandler(int id, const std::string& name) : LumHttpHandler(id, name) {}
LumHttpOpenUrlHandler::~LumHttpOpenUrlHandler() = default;

void LumHttpOpenUrlHandler::request(IXHttpNetworkEvent*, const std::string&, const std::string&,
                                    const std::unordered_map<std::string, std::string>&, bool) {}
