#pragma once

#include "cef/cefstring.h"
#include "cef/refcount.h"
#include "cef/values.h"

#include <map>
#include <vector>

class CefBrowser;
class CefFrame;
class CefV8Handler;
class CefV8Value;

typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;

enum cef_v8_propertyattribute_t {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};

// What a render-side function does when the page calls it. A non-empty exception text is thrown in the
// page as an Error with that message; the result is then not seen.
class CefV8Handler : public virtual CefBaseRefCounted {
 public:
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

// A script value as the render side sees it. The engine runs no script engine in this process: a page's
// script object is an injected script, and the values here are what crosses between it and the render
// side. A function is either the render side's own (a name and a handler, which the page's calls reach)
// or a function of the page, known by the number the page gave it.
class CefV8Value : public virtual CefBaseRefCounted {
 public:
  enum class Kind { Undefined, Null, Bool, Int, Double, String, Object, Array, Function };

  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  static CefRefPtr<CefV8Value> CreateObject();
  static CefRefPtr<CefV8Value> CreateArray(int length);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);
  // Stand-in: a function that lives in the page under that number.
  static CefRefPtr<CefV8Value> CreatePageFunction(long long pageHandle);

  bool IsValid() const { return true; }
  bool IsUndefined() const { return kind_ == Kind::Undefined; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsBool() const { return kind_ == Kind::Bool; }
  // A number that is a 32-bit integer, as the script engine tells them apart.
  bool IsInt() const { return kind_ == Kind::Int; }
  // Any number, integers included.
  bool IsDouble() const { return kind_ == Kind::Int || kind_ == Kind::Double; }
  bool IsString() const { return kind_ == Kind::String; }
  bool IsObject() const { return kind_ == Kind::Object || kind_ == Kind::Array || kind_ == Kind::Function; }
  bool IsArray() const { return kind_ == Kind::Array; }
  bool IsFunction() const { return kind_ == Kind::Function; }
  bool IsSame(CefRefPtr<CefV8Value> that) const;

  bool GetBoolValue() const { return bool_; }
  int GetIntValue() const { return kind_ == Kind::Int ? int_ : static_cast<int>(double_); }
  double GetDoubleValue() const { return kind_ == Kind::Int ? int_ : double_; }
  CefString GetStringValue() const { return string_; }

  // Object members, in the order they were first set.
  bool HasValue(const CefString& key) const;
  CefRefPtr<CefV8Value> GetValue(const CefString& key) const;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute);
  bool GetKeys(std::vector<CefString>& keys) const;
  // Array elements.
  int GetArrayLength() const { return static_cast<int>(elements_.size()); }
  CefRefPtr<CefV8Value> GetValue(int index) const;
  bool SetValue(int index, CefRefPtr<CefV8Value> value);

  CefString GetFunctionName() const { return string_; }
  CefRefPtr<CefV8Handler> GetFunctionHandler() const { return handler_; }
  // Stand-in: the page's number of a page function, -1 for any other value.
  long long GetPageHandle() const { return kind_ == Kind::Function && !handler_ ? pageHandle_ : -1; }

 private:
  explicit CefV8Value(Kind kind) : kind_(kind) {}
  ~CefV8Value() override = default;

  struct Member {
    CefString key;
    CefRefPtr<CefV8Value> value;
    cef_v8_propertyattribute_t attribute;
  };

  Kind kind_;
  bool bool_ = false;
  int int_ = 0;
  double double_ = 0;
  CefString string_;  // strings; a function's name
  std::vector<Member> members_;
  std::vector<CefRefPtr<CefV8Value>> elements_;
  CefRefPtr<CefV8Handler> handler_;
  long long pageHandle_ = -1;

  IMPLEMENT_REFCOUNTING(CefV8Value);
};

// One script context: the document of one frame, from its creation to its release. The engine adapter
// implements it.
class CefV8Context : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  // The window object as the render side set it up (its script objects and their functions).
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  // False once the document is gone.
  virtual bool IsValid() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Stand-in: hands a message to the page scripts of this document (the page object's own script reads
  // it); false once the document is gone. Values: bool, int, double, string, lists and dictionaries.
  virtual bool SendToPage(CefRefPtr<CefDictionaryValue> message) = 0;
};

// An uncaught script error as the page reports it.
class CefV8Exception : public virtual CefBaseRefCounted {
 public:
  CefV8Exception(const CefString& message, const CefString& scriptResourceName, int lineNumber, int startPosition,
                 int endPosition, int startColumn, int endColumn)
      : message_(message),
        scriptResourceName_(scriptResourceName),
        lineNumber_(lineNumber),
        startPosition_(startPosition),
        endPosition_(endPosition),
        startColumn_(startColumn),
        endColumn_(endColumn) {}

  CefString GetMessage() const { return message_; }
  CefString GetSourceLine() const { return CefString(); }
  CefString GetScriptResourceName() const { return scriptResourceName_; }
  int GetLineNumber() const { return lineNumber_; }
  int GetStartPosition() const { return startPosition_; }
  int GetEndPosition() const { return endPosition_; }
  int GetStartColumn() const { return startColumn_; }
  int GetEndColumn() const { return endColumn_; }

 private:
  ~CefV8Exception() override = default;
  CefString message_;
  CefString scriptResourceName_;
  int lineNumber_;
  int startPosition_;
  int endPosition_;
  int startColumn_;
  int endColumn_;

  IMPLEMENT_REFCOUNTING(CefV8Exception);
};

// The page does not hand its stack to the host: a trace without frames.
class CefV8StackTrace : public virtual CefBaseRefCounted {
 public:
  CefV8StackTrace() = default;
  int GetFrameCount() const { return 0; }

 private:
  ~CefV8StackTrace() override = default;
  IMPLEMENT_REFCOUNTING(CefV8StackTrace);
};

// Document nodes are not reported by this engine.
class CefDOMNode : public virtual CefBaseRefCounted {};
