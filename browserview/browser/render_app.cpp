/*
 * The render side of the page object: each frame's script builds a four-function object under a
 * window property, and events sent from the browser process reach that script's listeners.
 * XCefViewRenderApp creates its delegate set on the render thread and passes every render-process
 * callback to each delegate. The default delegate reads the object name from the extra information
 * and registers the script and query router at WebKit start. It keeps one XCefClient per browser
 * and frame from context creation to release, and turns "ToRender#TriggerEventNotify" into
 * TriggerEvent calls. The name has to be set before OnWebKitInitialized, because the script takes
 * it in at that point.
 */
#include "browser/render_app.h"

#include "cefengine/engineruntime.h"
#include "platform/jsonstring.h"

#include <cmath>
#include <vector>

namespace browserview {

namespace {

// Installed at document creation in every frame; calls and events go through the frame's transport
// (cefengine/engineruntime.h). The listeners live here.
const char kPageObjectTemplate[] = R"JS((function () {
  'use strict';
  var objectName = %OBJECT_NAME%;
  var doc = document, Custom = CustomEvent, stringify = JSON.stringify, parse = JSON.parse;
  var define = Object.defineProperty, isFinite_ = isFinite, FunctionCall = Function.prototype.call;
  var listeners = new Map();
  var client = {};
  function fail(text) { throw new Error(text); }
  function readOnly(target, key, value) {
    define(target, key, {value: value, writable: false, enumerable: true, configurable: true});
  }
  function tagged(value) {
    switch (typeof value) {
      case 'boolean': return {t: 'b', v: value};
      case 'string': return {t: 's', v: value};
      case 'number':
        if ((value | 0) === value && !(value === 0 && 1 / value < 0)) return {t: 'i', v: value};
        return isFinite_(value) ? {t: 'd', v: value} : {t: 'd', v: String(value)};
      case 'undefined': return {t: 'u'};
      default: return value === null ? {t: 'n'} : {t: 'o'};
    }
  }
  function dataObject(entries) {
    var data = {};
    for (var i = 0; i < entries.length; ++i) {
      var value = entries[i][2];
      if (entries[i][1] === 'd' && typeof value === 'string') value = Number(value);
      readOnly(data, entries[i][0], value);
    }
    return data;
  }
  readOnly(client, 'invokeMethod', function invokeMethod() {
    var args = [];
    for (var i = 0; i < arguments.length; ++i) args.push(tagged(arguments[i]));
    var event = new Custom('lumcef-out', {cancelable: true,
                                          detail: stringify({k: 'call', o: objectName, m: 'invokeMethod', a: args})});
    return !doc.dispatchEvent(event);
  });
  readOnly(client, 'addEventListener', function addEventListener(name, listener) {
    if (arguments.length !== 2) fail('Invalid parameters; expecting 2 parameters');
    if (typeof name !== 'string') fail('Invalid parameters; parameter 1 is expecting a string');
    if (typeof listener !== 'function') fail('Invalid parameters; parameter 2 is expecting a function');
    var list = listeners.get(name);
    if (!list) listeners.set(name, [listener]);
    else if (list.indexOf(listener) < 0) list.push(listener);
    return true;
  });
  readOnly(client, 'removeEventListener', function removeEventListener(name, listener) {
    var count = arguments.length;
    if (count !== 1 && count !== 2) fail('Invalid parameters; number of invalid parameters');
    if (typeof name !== 'string') fail('Invalid parameters; parameter 1 is expecting a string');
    if (count === 2 && typeof listener !== 'function') fail('Invalid parameters; parameter 2 is expecting a function');
    if (count === 1) {
      listeners.delete(name);
    } else {
      var list = listeners.get(name);
      if (list) listeners.set(name, list.filter(function (entry) { return entry !== listener; }));
    }
    return true;
  });
  readOnly(client, 'clearEventListener', function clearEventListener() {
    if (arguments.length !== 0) fail('Invalid parameters; number of invalid parameters');
    listeners.clear();
    return true;
  });
  doc.addEventListener('lumcef-in', function (event) {
    var message;
    try { message = parse(event.detail); } catch (e) { return; }
    if (!message || message.kind !== 'event') return;
    var list = (listeners.get(message.name) || []).slice();
    for (var i = 0; i < list.length; ++i) {
      try { FunctionCall.call(list[i], client, dataObject(message.data)); } catch (e) {}
    }
  });
  readOnly(window, objectName, client);
})();
)JS";

// Flattens a dictionary into [key, tag, value] triples, the layout the script's dataObject reads.
// The tag is "b", "i", "d" or "s". For example {x: 1.5} becomes [["x", "d", 1.5]].
CefRefPtr<CefListValue> pageData(CefRefPtr<CefDictionaryValue> data) {
  CefRefPtr<CefListValue> entries = CefListValue::Create();
  // A null dictionary gives an empty list, so listeners receive an empty object.
  if (!data) return entries;
  CefDictionaryValue::KeyList keys;
  data->GetKeys(keys);
  for (const CefString& key : keys) {
    CefRefPtr<CefListValue> entry = CefListValue::Create();
    entry->SetString(0, key);
    switch (data->GetType(key)) {
      case VTYPE_BOOL: entry->SetString(1, "b"), entry->SetBool(2, data->GetBool(key)); break;
      case VTYPE_INT: entry->SetString(1, "i"), entry->SetInt(2, data->GetInt(key)); break;
      case VTYPE_DOUBLE: {
        const double value = data->GetDouble(key);
        entry->SetString(1, "d");
        if (std::isfinite(value)) {
          entry->SetDouble(2, value);
        } else {
          // The script parses the event detail as JSON, which has no literal for NaN or the
          // infinities. These go as text under tag "d", and dataObject turns them back with
          // Number().
          entry->SetString(2, std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
        }
        break;
      }
      case VTYPE_STRING: entry->SetString(1, "s"), entry->SetString(2, data->GetString(key)); break;
      // The continue skips the append below, so lists, dictionaries, nulls and binaries are
      // dropped and leave no empty entry.
      default: continue;
    }
    // Appending at the current size keeps the list dense, with no gaps left by skipped keys.
    entries->SetList(entries->GetSize(), entry);
  }
  return entries;
}

}  // namespace

// Builds the script for one window property name.
std::string PageObjectScript(const std::string& objectName) {
  std::string script = kPageObjectTemplate;
  const std::string placeholder = "%OBJECT_NAME%";
  // The template has exactly one placeholder. It becomes the name as a quoted script string, so
  // the script's objectName is a string literal and not bare code.
  script.replace(script.find(placeholder), placeholder.size(), platform::scriptJsonString(objectName));
  return script;
}

// ---- application

void XCefViewRenderApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  // The delegates exist only from this callback on; earlier callbacks would find an empty set.
  XCefViewDefaultRenderDelegate::CreateRenderDelegates(delegates_);
  for (const auto& delegate : delegates_) delegate->OnRenderThreadCreated(this, extra_info);
}

void XCefViewRenderApp::OnWebKitInitialized() {
  for (const auto& delegate : delegates_) delegate->OnWebKitInitialized(this);
}

void XCefViewRenderApp::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : delegates_) delegate->OnBrowserCreated(this, browser);
}

void XCefViewRenderApp::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : delegates_) delegate->OnBrowserDestroyed(this, browser);
}

void XCefViewRenderApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  for (const auto& delegate : delegates_) delegate->OnContextCreated(this, browser, frame, context);
}

void XCefViewRenderApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefV8Context> context) {
  for (const auto& delegate : delegates_) delegate->OnContextReleased(this, browser, frame, context);
}

void XCefViewRenderApp::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                            CefRefPtr<CefV8StackTrace> stackTrace) {
  for (const auto& delegate : delegates_) {
    delegate->OnUncaughtException(this, browser, frame, context, exception, stackTrace);
  }
}

void XCefViewRenderApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefDOMNode> node) {
  for (const auto& delegate : delegates_) delegate->OnFocusedNodeChanged(this, browser, frame, node);
}

bool XCefViewRenderApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage> message) {
  // The first delegate that claims the message ends the loop. The set is ordered by pointer
  // comparison, not by insertion, so with several delegates the order is not the order they were
  // added.
  for (const auto& delegate : delegates_) {
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  }
  return false;
}

// ---- page object

XCefClient::XCefClient(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context)
    : object_(CefV8Value::CreateObject()),
      browser_(browser),
      frame_(frame),
      context_(context),
      handler_(new V8Handler(this)) {
  // All four functions share one handler, and Execute tells them apart by name. The read-only
  // attribute stops the page from reassigning them on this object.
  for (const char* name : {"invokeMethod", "addEventListener", "removeEventListener", "clearEventListener"}) {
    object_->SetValue(name, CefV8Value::CreateFunction(name, handler_.get()), V8_PROPERTY_ATTRIBUTE_READONLY);
  }
}

// Clears the handler's back pointer, so the page's functions stop reaching this client. Clearing
// the context turns later TriggerEvent calls into no-ops.
void XCefClient::Detach() {
  handler_->Detach();
  context_ = nullptr;
}

void XCefClient::TriggerEvent(const CefString& name, CefRefPtr<CefDictionaryValue> data) {
  if (!context_) return;
  // This shape matches the script's 'lumcef-in' listener, which drops anything whose kind is not
  // "event" and looks up listeners by name.
  CefRefPtr<CefDictionaryValue> message = CefDictionaryValue::Create();
  message->SetString("kind", "event");
  message->SetString("name", name);
  message->SetList("data", pageData(data));
  context_->SendToPage(message);
}

bool XCefClient::V8Handler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                    CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::string function = name.ToString();
  if (function == "invokeMethod") {
    retval = CefV8Value::CreateBool(false);
    // A detached handler, or a client without a browser, answers false to the page without sending
    // anything.
    if (!client_ || !client_->browser_) return true;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("ToBrowser#InvokeMethodNotify");
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    // The frame identifier is cut to its low 32 bits to fit an int; for example 0x100000005 is
    // sent as 5.
    list->SetInt(0, static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(client_->frame_->GetIdentifier()))));
    list->SetString(1, "invokeMethod");
    size_t index = 2;
    // Page arguments start at index 2, after the frame id and the method name. Booleans are tested
    // before ints, and ints before doubles, so a whole number goes as an int. Objects, arrays,
    // functions and undefined all become null.
    for (const auto& argument : arguments) {
      if (argument->IsBool()) {
        list->SetBool(index, argument->GetBoolValue());
      } else if (argument->IsInt()) {
        list->SetInt(index, argument->GetIntValue());
      } else if (argument->IsDouble()) {
        list->SetDouble(index, argument->GetDoubleValue());
      } else if (argument->IsString()) {
        list->SetString(index, argument->GetStringValue());
      } else {
        list->SetNull(index);
      }
      ++index;
    }
    // The page gets back whether the message was sent, not any answer from the browser process.
    retval = CefV8Value::CreateBool(client_->browser_->SendProcessMessage(PID_BROWSER, message));
    return true;
  }
  // The listener functions act in the page; their checks are the page's.
  if (function == "addEventListener" || function == "removeEventListener" || function == "clearEventListener") {
    retval = CefV8Value::CreateBool(true);
    return true;
  }
  // Any other function name is not handled here.
  return false;
}

// ---- default delegate

namespace XCefViewDefaultRenderDelegate {

// The set's reference pointer owns the new delegate, so the set keeps it alive.
void CreateRenderDelegates(XCefViewRenderApp::RenderDelegateSet& delegates) { delegates.insert(new RenderDelegate()); }

void RenderDelegate::OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefListValue> extra_info) {
  // With no extra information the name stays "XCefClient".
  if (!extra_info || extra_info->GetSize() == 0) return;
  // Only the last entry is read; entries before it are ignored.
  objectName_ = extra_info->GetString(extra_info->GetSize() - 1).ToString();
}

void RenderDelegate::OnWebKitInitialized(CefRefPtr<XCefViewRenderApp>) {
  CefMessageRouterConfig config;
  // These are the names the router gives its query and cancel functions in each context.
  config.js_query_function = "XCefQuery";
  config.js_cancel_function = "XCefQueryCancel";
  router_ = CefMessageRouterRendererSide::Create(config);
  // The script takes in objectName_ as it is now; a name set later does not reach it.
  cefstandin::AddPageScript("page object " + objectName_, PageObjectScript(objectName_));
}

void RenderDelegate::OnContextCreated(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
  if (router_) router_->OnContextCreated(browser, frame, context);
  CefRefPtr<XCefClient> client(new XCefClient(browser, frame, context));
  if (CefRefPtr<CefV8Value> global = context->GetGlobal()) {
    // The client's own object is also set on the global under the same name.
    global->SetValue(objectName_, client->GetV8Object(), V8_PROPERTY_ATTRIBUTE_READONLY);
  }
  // This slot is created if missing, one per browser and frame identifier.
  CefRefPtr<XCefClient>& slot = clients_[browser->GetIdentifier()][frame->GetIdentifier()];
  // A context can replace another in the same frame without a release in between. The old client
  // is then detached, so its functions stop sending and events go only to the new one.
  if (slot) slot->Detach();
  slot = client;
}

void RenderDelegate::OnContextReleased(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefBrowser> browser,
                                       CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
  auto found = clients_.find(browser->GetIdentifier());
  if (found != clients_.end()) {
    auto client = found->second.find(frame->GetIdentifier());
    if (client != found->second.end()) {
      client->second->Detach();
      found->second.erase(client);
    }
    if (found->second.empty()) clients_.erase(found);
  }
  if (router_) router_->OnContextReleased(browser, frame, context);
}

bool RenderDelegate::OnProcessMessageReceived(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefBrowser> browser,
                                              CefProcessId source, CefRefPtr<CefProcessMessage> message) {
  if (!browser || !message) return false;
  // The query router gets the first chance at every message.
  if (router_ && router_->OnProcessMessageReceived(browser, source, message)) return true;
  if (clients_.find(browser->GetIdentifier()) == clients_.end()) return false;
  if (message->GetName().ToString() != "ToRender#TriggerEventNotify") return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // The expected arguments are an int frame id, a string event name and a dictionary of data; any
  // other shape is left unhandled.
  if (args->GetSize() < 3 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_STRING ||
      args->GetType(2) != VTYPE_DICTIONARY) {
    return false;
  }
  std::vector<int64> targets;
  const int64 frameId = args->GetInt(0);
  // A frame id of 0 broadcasts to every frame of the browser.
  if (frameId != 0) {
    targets.push_back(frameId);
  } else {
    browser->GetFrameIdentifiers(targets);
  }
  for (int64 target : targets) {
    // Frames the browser no longer has are skipped.
    if (!browser->GetFrame(target)) continue;
    auto frames = clients_.find(browser->GetIdentifier());
    if (frames == clients_.end()) break;
    auto client = frames->second.find(target);
    if (client == frames->second.end()) continue;
    // The extra reference keeps the client alive through TriggerEvent, even if its map entry goes
    // away during the call.
    CefRefPtr<XCefClient> keep = client->second;
    keep->TriggerEvent(args->GetString(1), args->GetDictionary(2));
  }
  // A well-formed message counts as handled even when no frame had a client.
  return true;
}

}  // namespace XCefViewDefaultRenderDelegate

}  // namespace browserview
