#include "cef/message_router.h"

#include "cef/json.h"
#include "cefengine/engineruntime.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

// A query is an object with a string "request" and, when given, functions "onSuccess" and "onFailure"
// and a bool "persistent"; it gets the next id of its document. A cancel takes such an id and tells
// whether the query was still waiting. With nothing to answer them, queries wait until they are
// cancelled or their document goes.
const char kRouterScript[] = R"JS(
(function () {
  'use strict';
  var queryName = %QUERY%, cancelName = %CANCEL%;
  var define = Object.defineProperty, isInteger = Number.isInteger;
  var waiting = new Set();
  var nextId = 1;
  function fail(text) { throw new Error(text); }
  function member(query, key, type) {
    var value = query[key];
    if (value !== undefined && typeof value !== type) fail('Invalid arguments; ' + key + ' must be a ' + type);
  }
  function readOnly(key, value) {
    define(window, key, {value: value, writable: false, enumerable: true, configurable: true});
  }
  readOnly(queryName, function (query) {
    if (arguments.length !== 1 || query === null || typeof query !== 'object') {
      fail('Invalid arguments; expecting one query object');
    }
    if (typeof query.request !== 'string') fail('Invalid arguments; request must be a string');
    member(query, 'onSuccess', 'function');
    member(query, 'onFailure', 'function');
    member(query, 'persistent', 'boolean');
    var id = nextId++;
    waiting.add(id);
    return id;
  });
  readOnly(cancelName, function (id) {
    if (arguments.length !== 1 || !isInteger(id)) fail('Invalid arguments; expecting one query id');
    return waiting.delete(id);
  });
})();
)JS";

std::string routerNameText(const CefString& text) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetString(text);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

void fillRouterName(std::string& text, const std::string& placeholder, const std::string& by) {
  text.replace(text.find(placeholder), placeholder.size(), by);
}

}  // namespace

CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(const CefMessageRouterConfig& config) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, std::string>> installed;
  const std::string query = config.js_query_function.ToString();
  const std::string cancel = config.js_cancel_function.ToString();
  {
    // A router made again with the same names (a render side set up twice) adds no second script.
    std::lock_guard<std::mutex> lock(mutex);
    if (installed.insert({query, cancel}).second) {
      std::string script = kRouterScript;
      fillRouterName(script, "%QUERY%", routerNameText(query));
      fillRouterName(script, "%CANCEL%", routerNameText(cancel));
      cefstandin::AddPageScript("message router " + query, script);
    }
  }
  return new CefMessageRouterRendererSide();
}
