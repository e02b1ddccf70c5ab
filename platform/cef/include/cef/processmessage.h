#pragma once

#include "cef/cefstring.h"
#include "cef/refcount.h"
#include "cef/values.h"

enum cef_process_id_t {
  PID_BROWSER,
  PID_RENDERER,
};
typedef cef_process_id_t CefProcessId;

// A named message between the browser side and a page's render side, with a list of arguments.
class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  // A message with that name and an empty argument list.
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  bool IsValid() const { return true; }
  // The name and a deep copy of the arguments.
  CefRefPtr<CefProcessMessage> Copy() const;
  CefString GetName() const { return name_; }
  // The message's own list: changes to it change the message.
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }

 private:
  CefProcessMessage(const CefString& name, CefRefPtr<CefListValue> arguments)
      : name_(name), arguments_(std::move(arguments)) {}
  ~CefProcessMessage() override = default;

  CefString name_;
  CefRefPtr<CefListValue> arguments_;

  IMPLEMENT_REFCOUNTING(CefProcessMessage);
};
