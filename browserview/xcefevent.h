#pragma once

#include <string>
#include <vector>

namespace XCefViewDataDefine {

// Type codes of a property value.
enum ArgsType : int {
  ARGS_TYPE_NONE = 0,
  ARGS_TYPE_INT = 1,
  ARGS_TYPE_UINT = 2,
  ARGS_TYPE_LONG = 3,
  ARGS_TYPE_STRING = 4,
  ARGS_TYPE_BOOL = 5,
  ARGS_TYPE_DOUBLE = 6,
  ARGS_TYPE_POINTER = 7,
};

// One typed value: the field that type names holds it, every other field is zero or empty.
struct ArgsFromJs {
  int type = ARGS_TYPE_NONE;
  int intValue = 0;
  unsigned int uintValue = 0;
  long longValue = 0;
  double doubleValue = 0.0;
  std::string stringValue;  // UTF-8
  bool boolValue = false;
  void* ptrValue = nullptr;
};

}  // namespace XCefViewDataDefine

struct XCefEventData;

// A named event with named, typed properties, which a host hands the library for a page event, a reply
// to a page call or a window event. Copies are deep.
class XCefEvent {
 public:
  XCefEvent();
  explicit XCefEvent(std::string name);
  XCefEvent(const XCefEvent& other);
  XCefEvent& operator=(const XCefEvent& other);
  ~XCefEvent();

  void setEventName(std::string name);
  // Each setter replaces whatever the key held, whatever its type.
  void setIntProperty(std::string key, int value);
  void setUIntProperty(std::string key, unsigned int value);
  void setLongProperty(std::string key, long value);
  void setStringProperty(std::string key, std::string value);
  void setBoolProperty(std::string key, bool value);
  void setDoubleProperty(std::string key, double value);
  void setPtrProperty(std::string key, void* value);

  std::string GetEventName() const;
  // Every property key once, in no particular order.
  std::vector<std::string> KeyList() const;
  // A copy of the key's value; the empty record (ARGS_TYPE_NONE) for a key never set.
  XCefViewDataDefine::ArgsFromJs Property(const std::string& key) const;

  // The typed elements of the "arguments" list of a page call's JSON text (trailing commas allowed):
  // booleans, integers, doubles and strings in order; other elements are skipped. Text that is not JSON,
  // a root that is not an object, or no "arguments" list gives none.
  static std::vector<XCefViewDataDefine::ArgsFromJs> ParseFromInvokeJson(const std::string& json);

 private:
  XCefEventData* d;
};
