/*
 * Builds process messages. Create starts with a fresh argument list, and Copy duplicates the name
 * and the arguments through the list's own Copy.
 */
#include "cef/processmessage.h"

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new CefProcessMessage(name, CefListValue::Create());
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  return new CefProcessMessage(name_, arguments_->Copy());
}
