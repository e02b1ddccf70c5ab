#pragma once

#include "cef/browser.h"
#include "cef/v8.h"

#include <map>
#include <string>

// The page script object of one document of one frame: the five functions pages see under the object
// name ("callMethod", "invokeMethod", "addEventListener", "removeEventListener", "clearEventListener").
// The page's own script (page_object_script.h) checks the arguments, answers, throws, and keeps the
// script functions (listeners and waiting callbacks) in the page; this object builds the messages to
// the browser side from the calls the page hands over, keeps which callback id waits for which function
// of the page, and hands events and replies to the page.
class XCefClient : public virtual CefBaseRefCounted {
 public:
  XCefClient(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context);

  // The object with the five functions, each read-only.
  CefRefPtr<CefV8Value> GetV8Object() { return object_; }
  // Every listener of that name in the page, with the data's bool, int, double and string values.
  void TriggerEvent(const CefString& name, CefRefPtr<CefDictionaryValue> data);
  // The callback waiting under that id, once; true when this object held the id.
  bool TriggerCallback(const CefString& id, CefRefPtr<CefDictionaryValue> data);
  // The document has gone: nothing reaches the page any more and waiting callbacks are dropped.
  void Detach();

  class V8Handler : public CefV8Handler {
   public:
    explicit V8Handler(XCefClient* client) : client_(client) {}
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override;
    void Detach() { client_ = nullptr; }

   private:
    bool CallMethod(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval);
    bool InvokeMethod(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval);
    // The listeners live in the page: these check the arguments as the page does.
    bool AddEventListener(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception);
    bool RemoveEventListener(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception);
    bool ClearEventListener(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception);

    XCefClient* client_;  // cleared when the client is released
    IMPLEMENT_REFCOUNTING(V8Handler);
  };

  // The callback ids waiting in this object (tests).
  size_t WaitingCallbacks() const { return callbacks_.size(); }

 private:
  ~XCefClient() override;
  bool Send(CefRefPtr<CefProcessMessage> message);

  CefRefPtr<CefV8Value> object_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  CefRefPtr<CefV8Context> context_;
  CefRefPtr<V8Handler> handler_;
  std::map<std::string, long long> callbacks_;  // callback id -> the page's number of the function

  IMPLEMENT_REFCOUNTING(XCefClient);
};
