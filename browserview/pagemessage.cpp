/*
 * Builds the message described in the header from the event's name and its properties, read in
 * key-list order through XCefEvent. The dictionary is filled completely before it is attached as
 * argument 2. The first property of a type outside the four handled abandons the whole message, so
 * the caller gets null rather than a partial message.
 */
#include "pagemessage.h"

#include "xcefevent.h"

namespace browserview {

CefRefPtr<CefProcessMessage> MakeTriggerMessage(const std::string& messageName, const XCefEvent& event) {
  using namespace XCefViewDataDefine;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(messageName);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const std::string name = event.GetEventName();
  args->SetInt(0, 0);
  args->SetString(1, name);

  CefRefPtr<CefDictionaryValue> data = CefDictionaryValue::Create();
  data->SetString("name", name);
  for (const std::string& key : event.KeyList()) {
    ArgsFromJs value = event.Property(key);
    switch (value.type) {
      case ARGS_TYPE_BOOL: data->SetBool(key, value.boolValue); break;
      case ARGS_TYPE_INT: data->SetInt(key, value.intValue); break;
      case ARGS_TYPE_DOUBLE: data->SetDouble(key, value.doubleValue); break;
      case ARGS_TYPE_STRING: data->SetString(key, value.stringValue); break;
      default: return nullptr;
    }
  }
  args->SetDictionary(2, data);
  return message;
}

}  // namespace browserview
