/*
 * Connects each page context to a page object and routes browser-side messages to it.
 * OnRenderThreadCreated takes the object name from the last extra-info entry. OnWebKitInitialized
 * then builds the query router and registers the page script under that name, so the name must be
 * set before it runs. Each created context gets an XCefClient, which is set as a read-only global
 * and kept in clients_ by browser and frame id; a released context detaches and drops its client.
 * Incoming event and callback messages go to the router first, are then checked, and are handed to
 * the clients of the addressed frames.
 */
#include "default_render_delegate.h"

#include "cefengine/engineruntime.h"
#include "page_object_script.h"

#include <vector>

namespace XCefViewDefaultRenderDelegate {

namespace {

const char kTriggerEventNotify[] = "ToRender#TriggerEventNotify";
const char kTriggerCallbackNotify[] = "ToRender#TriggerCallbackNotify";
const char kUncaughtExceptionNotify[] = "ToBrowser#UncaughtExceptionNotify";

// [0] an int, [1] a string, [2] a dictionary.
bool wellFormed(CefRefPtr<CefListValue> args) {
  // The arguments in the order the browser side writes them: frame id, the key passed to
  // TriggerEvent or TriggerCallback, and the data. Entries past the third are ignored.
  return args && args->GetSize() >= 3 && args->GetType(0) == VTYPE_INT && args->GetType(1) == VTYPE_STRING &&
         args->GetType(2) == VTYPE_DICTIONARY;
}

}  // namespace

void CreateRenderDelegates(XCefViewRenderApp::RenderDelegateSet& delegates) { delegates.insert(new RenderDelegate()); }

void RenderDelegate::OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefListValue> extra_info) {
  // With no extra info the default name "XCefClient" stays.
  if (!extra_info || extra_info->GetSize() == 0) return;
  // Any value other than a string reads as the empty name.
  objectName_ = extra_info->GetString(extra_info->GetSize() - 1).ToString();
}

void RenderDelegate::OnWebKitInitialized(CefRefPtr<XCefViewRenderApp>) {
  CefMessageRouterConfig config;
  config.js_query_function = "XCefQuery";
  config.js_cancel_function = "XCefQueryCancel";
  // The router exists from here on; before this, router_ is null and the calls that use it are
  // skipped.
  router_ = CefMessageRouterRendererSide::Create(config);
  cefstandin::AddPageScript("page object " + objectName_, browserrender::PageObjectScript(objectName_));
}

void RenderDelegate::OnContextCreated(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
  if (router_) router_->OnContextCreated(browser, frame, context);
  CefRefPtr<XCefClient> client(new XCefClient(browser, frame, context));
  if (CefRefPtr<CefV8Value> global = context->GetGlobal()) {
    global->SetValue(objectName_, client->GetV8Object(), V8_PROPERTY_ATTRIBUTE_READONLY);
  }
  // operator[] creates the browser and frame entries as needed. A new context for the same frame
  // replaces the earlier client, which is detached first so it stops answering.
  CefRefPtr<XCefClient>& slot = clients_[browser->GetIdentifier()][frame->GetIdentifier()];
  if (slot) slot->Detach();
  slot = client;
}

void RenderDelegate::OnContextReleased(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefBrowser> browser,
                                       CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
  auto found = clients_.find(browser->GetIdentifier());
  if (found != clients_.end()) {
    auto client = found->second.find(frame->GetIdentifier());
    if (client != found->second.end()) {
      client->second->Detach();  // its waiting callbacks go with it: later replies find nothing
      found->second.erase(client);
    }
    // An empty browser entry is removed, so clients_ holds only browsers with live contexts.
    if (found->second.empty()) clients_.erase(found);
  }
  if (router_) router_->OnContextReleased(browser, frame, context);
}

void RenderDelegate::OnUncaughtException(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context>,
                                         CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace>) {
  if (!browser || !frame || !exception) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kUncaughtExceptionNotify);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // The int slot carries only the low 32 bits of the frame identifier.
  args->SetInt(0, static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(frame->GetIdentifier()))));
  args->SetString(1, exception->GetMessage());
  args->SetString(2, exception->GetScriptResourceName());
  args->SetInt(3, exception->GetLineNumber());
  args->SetInt(4, exception->GetStartColumn());
  args->SetInt(5, exception->GetEndColumn());
  args->SetInt(6, exception->GetStartPosition());
  args->SetInt(7, exception->GetEndPosition());
  browser->SendProcessMessage(PID_BROWSER, message);
}

bool RenderDelegate::OnProcessMessageReceived(CefRefPtr<XCefViewRenderApp>, CefRefPtr<CefBrowser> browser,
                                              CefProcessId source, CefRefPtr<CefProcessMessage> message) {
  if (!browser || !message) return false;
  // The router sees each message first, and a message it handles goes no further.
  if (router_ && router_->OnProcessMessageReceived(browser, source, message)) return true;
  auto found = clients_.find(browser->GetIdentifier());
  // Returning false leaves the message to the application's other delegates.
  if (found == clients_.end()) return false;
  const std::string name = message->GetName().ToString();
  const bool event = name == kTriggerEventNotify;
  if (!event && name != kTriggerCallbackNotify) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!wellFormed(args)) return false;

  // A reply goes to whichever frame waits for it; an event to one frame, or to every frame for 0.
  const int64 frameId = args->GetInt(0);
  std::vector<int64> targets;
  // For example, an event for frame 0 goes to every frame the browser lists. A callback always
  // searches every frame, whatever id it carries.
  if (event && frameId != 0) {
    targets.push_back(frameId);
  } else {
    browser->GetFrameIdentifiers(targets);
  }
  const CefString key = args->GetString(1);
  CefRefPtr<CefDictionaryValue> data = args->GetDictionary(2);
  bool delivered = false;
  for (int64 target : targets) {
    // Frames the browser no longer has are skipped, even if a client for them is still stored.
    if (!browser->GetFrame(target)) continue;
    // The table may change under a delivery: look each client up afresh.
    auto frames = clients_.find(browser->GetIdentifier());
    if (frames == clients_.end()) break;
    auto client = frames->second.find(target);
    if (client == frames->second.end()) continue;
    // keep holds a reference, so the client outlives its removal from clients_ during the call.
    CefRefPtr<XCefClient> keep = client->second;
    if (event) {
      keep->TriggerEvent(key, data);
      delivered = true;
    } else if (keep->TriggerCallback(key, data)) {
      delivered = true;
      break;
    }
  }
  // An event counts as handled even when no frame had a client; a callback counts only when a
  // client took it.
  return event || delivered;
}

}  // namespace XCefViewDefaultRenderDelegate
