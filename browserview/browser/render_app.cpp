#include "browser/render_app.h"

#include "cefengine/engineruntime.h"

#include <cstdio>

namespace browserview {

namespace {

// Installed at document creation in every frame. Messages to the browser go through the transport the
// browser side attaches to the frame (window.__xcefTransport); events come back through
// window.__xcefTriggerEvent(name, data). Both are hidden, fixed properties.
const char kPageObjectTemplate[] = R"JS((function () {
  'use strict';
  var objectName = %OBJECT_NAME%;
  if (Object.prototype.hasOwnProperty.call(window, objectName)) return;
  var listeners = new Map();
  function fail(text) { throw new Error(text); }
  function typed(value) {
    if (typeof value === 'boolean' || typeof value === 'string') return value;
    if (typeof value === 'number' && isFinite(value)) return value;
    return null;
  }
  function sendToBrowser(name, list) {
    var transport = window.__xcefTransport;
    if (typeof transport === 'function') transport(name, list);
  }
  var client = {};
  function fixed(target, key, value, enumerable) {
    Object.defineProperty(target, key, {value: value, writable: false, configurable: false, enumerable: enumerable});
  }
  fixed(client, 'invokeMethod', function () {
    var list = [window.__xcefFrameId || 0, 'invokeMethod'];
    for (var i = 0; i < arguments.length; ++i) list.push(typed(arguments[i]));
    sendToBrowser('ToBrowser#InvokeMethodNotify', list);
  }, true);
  fixed(client, 'addEventListener', function (name, listener) {
    if (arguments.length !== 2) fail('Invalid parameters; expecting 2 parameters');
    if (typeof name !== 'string') fail('Invalid parameters; parameter 1 is expecting a string');
    if (typeof listener !== 'function') fail('Invalid parameters; parameter 2 is expecting a function');
    var list = listeners.get(name) || [];
    if (list.indexOf(listener) < 0) list.push(listener);
    listeners.set(name, list);
  }, true);
  fixed(client, 'removeEventListener', function (name, listener) {
    if (arguments.length === 1) {
      listeners.delete(String(name));
    } else if (arguments.length === 2) {
      var list = listeners.get(String(name)) || [];
      var at = list.indexOf(listener);
      if (at >= 0) list.splice(at, 1);
    } else {
      fail('Invalid parameters; number of invalid parameters');
    }
  }, true);
  fixed(client, 'clearEventListener', function () {
    if (arguments.length !== 0) fail('Invalid parameters; number of invalid parameters');
    listeners.clear();
  }, true);
  fixed(window, '__xcefTriggerEvent', function (name, data) {
    var list = (listeners.get(name) || []).slice();
    for (var i = 0; i < list.length; ++i) list[i](data);
  }, false);
  fixed(window, objectName, client, true);
})();
)JS";

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '<': quoted += "\\u003c"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          quoted += escaped;
        } else {
          quoted.push_back(static_cast<char>(c));
        }
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string PageObjectScript(const std::string& objectName) {
  std::string script = kPageObjectTemplate;
  const std::string placeholder = "%OBJECT_NAME%";
  script.replace(script.find(placeholder), placeholder.size(), jsonString(objectName));
  return script;
}

void XCefViewRenderApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  XCefViewDefaultRenderDelegate::CreateRenderDelegates(delegates_);
  for (const auto& delegate : delegates_) delegate->OnRenderThreadCreated(this, extra_info);
}

void XCefViewRenderApp::OnWebKitInitialized() {
  for (const auto& delegate : delegates_) delegate->OnWebKitInitialized(this);
}

namespace XCefViewDefaultRenderDelegate {

void CreateRenderDelegates(XCefViewRenderApp::RenderDelegateSet& delegates) { delegates.insert(new RenderDelegate()); }

void RenderDelegate::OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefListValue> extra_info) {
  if (!extra_info || extra_info->GetSize() == 0) return;
  const size_t last = extra_info->GetSize() - 1;
  if (extra_info->GetType(last) == VTYPE_STRING) objectName_ = extra_info->GetString(last).ToString();
}

void RenderDelegate::OnWebKitInitialized(CefRefPtr<XCefViewRenderApp> app) {
  cefstandin::AddPageScript("page object " + objectName_, PageObjectScript(objectName_));
}

}  // namespace XCefViewDefaultRenderDelegate

}  // namespace browserview
