/*
 * Builds the page-facing object whose five read-only functions all route through one V8Handler,
 * and carries page calls to the browser process and replies back to the page. Execute dispatches
 * by function name. callMethod and invokeMethod pack their arguments into process messages for the
 * browser side. A callMethod given a function also records a fresh callback id mapped to the
 * page's handle for that function. TriggerCallback later consumes that id and posts a "callback"
 * message through the context, while TriggerEvent posts an "event" message. Detach cuts the
 * handler's back pointer, the waiting ids and the context, after which calls return false and
 * triggers post nothing.
 */
#include "xcefclient.h"

#include "callback_id.h"

#include <cmath>

namespace {

// These strings are both the property names on the object and the names Execute matches, because
// each function is created under its own name.
const char kCallMethod[] = "callMethod";
const char kInvokeMethod[] = "invokeMethod";
const char kAddEventListener[] = "addEventListener";
const char kRemoveEventListener[] = "removeEventListener";
const char kClearEventListener[] = "clearEventListener";

const char kCallMethodNotify[] = "ToBrowser#CallMethodNotify";
const char kInvokeMethodNotify[] = "ToBrowser#InvokeMethodNotify";

const char kExpectingTwo[] = "Invalid parameters; expecting 2 parameters";
const char kFirstNotString[] = "Invalid parameters; parameter 1 is expecting a string";
const char kSecondNotFunction[] = "Invalid parameters; parameter 2 is expecting a function";
const char kWrongCount[] = "Invalid parameters; number of invalid parameters";

// Only the low 32 bits of a frame identifier travel.
int frameNumber(CefRefPtr<CefFrame> frame) {
  // The detour through uint64_t and then uint32_t keeps only the low 32 bits, so identifier
  // 0x100000005 travels as 5, and a value with bit 31 set comes out negative; a null frame gives
  // 0.
  return frame ? static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(frame->GetIdentifier()))) : 0;
}

// The page's data: bool, int, double and string values as [key, kind, value], in the dictionary's order.
CefRefPtr<CefListValue> pageData(CefRefPtr<CefDictionaryValue> data) {
  // A null dictionary gives an empty list. {"ok": true, "x": NaN} becomes
  // [["ok","b",true],["x","d","NaN"]], with non-finite doubles kept under kind "d" but carried as
  // strings.
  CefRefPtr<CefListValue> entries = CefListValue::Create();
  if (!data) return entries;
  CefDictionaryValue::KeyList keys;
  data->GetKeys(keys);
  for (const CefString& key : keys) {
    CefRefPtr<CefListValue> entry = CefListValue::Create();
    entry->SetString(0, key);
    switch (data->GetType(key)) {
      case VTYPE_BOOL:
        entry->SetString(1, "b");
        entry->SetBool(2, data->GetBool(key));
        break;
      case VTYPE_INT:
        entry->SetString(1, "i");
        entry->SetInt(2, data->GetInt(key));
        break;
      case VTYPE_DOUBLE: {
        const double value = data->GetDouble(key);
        entry->SetString(1, "d");
        if (std::isfinite(value)) {
          entry->SetDouble(2, value);
        } else {
          entry->SetString(2, std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
        }
        break;
      }
      case VTYPE_STRING:
        entry->SetString(1, "s");
        entry->SetString(2, data->GetString(key));
        break;
      default:
        continue;  // null, binary data, dictionaries and lists are left out
    }
    // Appending at GetSize() keeps the list dense, since a skipped key never reaches this line and
    // so leaves no gap.
    entries->SetList(entries->GetSize(), entry);
  }
  return entries;
}

}  // namespace

XCefClient::XCefClient(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context)
    : object_(CefV8Value::CreateObject()),
      browser_(browser),
      frame_(frame),
      context_(context),
      handler_(new V8Handler(this)) {
  // All five functions share handler_, so the name passed to CreateFunction is the only thing
  // Execute can tell them apart by.
  for (const char* name : {kCallMethod, kInvokeMethod, kAddEventListener, kRemoveEventListener, kClearEventListener}) {
    object_->SetValue(name, CefV8Value::CreateFunction(name, handler_.get()), V8_PROPERTY_ATTRIBUTE_READONLY);
  }
}

// The handler is ref-counted and may outlive this object while the page still holds its functions;
// clearing its raw client pointer turns later calls into plain false results.
XCefClient::~XCefClient() { handler_->Detach(); }

void XCefClient::Detach() {
  handler_->Detach();
  callbacks_.clear();
  // With the context gone, TriggerEvent returns at once; with the map cleared, TriggerCallback
  // finds no id and returns false.
  context_ = nullptr;
}

bool XCefClient::Send(CefRefPtr<CefProcessMessage> message) {
  // Without a browser, sending fails and the page sees false.
  return browser_ && browser_->SendProcessMessage(PID_BROWSER, message);
}

void XCefClient::TriggerEvent(const CefString& name, CefRefPtr<CefDictionaryValue> data) {
  if (!context_) return;
  CefRefPtr<CefDictionaryValue> message = CefDictionaryValue::Create();
  message->SetString("kind", "event");
  message->SetString("name", name);
  message->SetList("data", pageData(data));
  context_->SendToPage(message);
}

bool XCefClient::TriggerCallback(const CefString& id, CefRefPtr<CefDictionaryValue> data) {
  auto found = callbacks_.find(id.ToString());
  if (found == callbacks_.end()) return false;
  // The id is erased before the context check, so each callback fires at most once and a missing
  // context still counts as held.
  const long long handle = found->second;
  callbacks_.erase(found);
  if (!context_) return true;
  CefRefPtr<CefDictionaryValue> message = CefDictionaryValue::Create();
  message->SetString("kind", "callback");
  message->SetDouble("handle", static_cast<double>(handle));
  message->SetList("data", pageData(data));
  context_->SendToPage(message);
  return true;
}

bool XCefClient::V8Handler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                    const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                    CefString& exception) {
  const std::string function = name.ToString();
  // Each known name returns true to V8 whatever the inner method decided, so the page learns the
  // outcome only through retval and exception.
  if (function == kCallMethod) return CallMethod(arguments, retval), true;
  if (function == kInvokeMethod) return InvokeMethod(arguments, retval), true;
  if (function == kAddEventListener) return AddEventListener(arguments, retval, exception), true;
  if (function == kRemoveEventListener) return RemoveEventListener(arguments, retval, exception), true;
  if (function == kClearEventListener) return ClearEventListener(arguments, retval, exception), true;
  return false;
}

bool XCefClient::V8Handler::CallMethod(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval) {
  retval = CefV8Value::CreateBool(false);
  const size_t count = arguments.size();
  if (!client_ || count < 1 || count > 3 || !arguments[0]->IsString()) return false;
  // The message slots are: 0 the frame, 1 "callMethod", 2 the method name, 3 the argument string
  // or "{}" when only a function is given, and 4 the callback id. For example, callMethod("save",
  // fn) becomes [frame, "callMethod", "save", "{}", id], while callMethod("save") fills slots 0 to
  // 2 only.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kCallMethodNotify);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  list->SetInt(0, frameNumber(client_->frame_));
  list->SetString(1, kCallMethod);
  list->SetString(2, arguments[0]->GetStringValue());
  CefRefPtr<CefV8Value> callback;
  if (count == 2) {
    if (arguments[1]->IsString()) {
      list->SetString(3, arguments[1]->GetStringValue());
    } else if (arguments[1]->IsFunction()) {
      list->SetString(3, "{}");
      callback = arguments[1];
    } else {
      return false;
    }
  } else if (count == 3) {
    if (!arguments[1]->IsString() || !arguments[2]->IsFunction()) return false;
    list->SetString(3, arguments[1]->GetStringValue());
    callback = arguments[2];
  }
  if (callback) {
    // A negative handle means the function has no number in the page, so nothing could later be
    // matched to it.
    if (callback->GetPageHandle() < 0) return false;  // only the page's own functions can wait here
    const std::string id = browserrender::MakeCallbackId();
    client_->callbacks_[id] = callback->GetPageHandle();
    list->SetString(4, id);
  }
  const bool sent = client_->Send(message);
  retval = CefV8Value::CreateBool(sent);
  return sent;
}

bool XCefClient::V8Handler::InvokeMethod(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval) {
  retval = CefV8Value::CreateBool(false);
  if (!client_) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kInvokeMethodNotify);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  list->SetInt(0, frameNumber(client_->frame_));
  list->SetString(1, kInvokeMethod);
  // Page arguments start at slot 2. Because int is tested before double, 3 travels as an int and
  // 3.5 as a double, and anything else becomes null: invokeMethod("f", 3, [1]) gives [frame,
  // "invokeMethod", "f", 3, null].
  size_t index = 2;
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
  const bool sent = client_->Send(message);
  retval = CefV8Value::CreateBool(sent);
  return sent;
}

bool XCefClient::V8Handler::AddEventListener(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                             CefString& exception) {
  retval = CefV8Value::CreateBool(false);
  // The checks run in order and only the first failure sets the exception, so a call with three
  // arguments reports the count even when its first argument is not a string.
  if (arguments.size() != 2) {
    exception = kExpectingTwo;
  } else if (!arguments[0]->IsString()) {
    exception = kFirstNotString;
  } else if (!arguments[1]->IsFunction()) {
    exception = kSecondNotFunction;
  } else {
    retval = CefV8Value::CreateBool(true);
    return true;
  }
  return false;
}

bool XCefClient::V8Handler::RemoveEventListener(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                                CefString& exception) {
  retval = CefV8Value::CreateBool(false);
  const size_t count = arguments.size();
  // Either a name alone or a name with a function passes.
  if (count != 1 && count != 2) {
    exception = kWrongCount;
  } else if (!arguments[0]->IsString()) {
    exception = kFirstNotString;
  } else if (count == 2 && !arguments[1]->IsFunction()) {
    exception = kSecondNotFunction;
  } else {
    retval = CefV8Value::CreateBool(true);
    return true;
  }
  return false;
}

bool XCefClient::V8Handler::ClearEventListener(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                               CefString& exception) {
  // Any argument at all is a wrong count.
  if (!arguments.empty()) {
    exception = kWrongCount;
    retval = CefV8Value::CreateBool(false);
    return false;
  }
  retval = CefV8Value::CreateBool(true);
  return true;
}
