#pragma once

#include "cef/cefstring.h"
#include "cef/refcount.h"

#include <cstddef>
#include <map>
#include <string>
#include <variant>
#include <vector>

// The engine's value classes: a value of any type, binary data, dictionaries and lists. They are not
// synchronised; a value belongs to one thread at a time (the counts are atomic).
//
// Containers hold their dictionary, list and binary children by reference. A dictionary or list is held
// by at most one container: storing one that another container already holds, or that would end up
// inside itself, stores a deep copy instead. Reading a dictionary or list child gives the stored object,
// so changes through it show in the container. A CefValue wrapping a dictionary or list only refers to it
// and never takes it over.

enum cef_value_type_t {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};
typedef cef_value_type_t CefValueType;

class CefBinaryValue;
class CefDictionaryValue;
class CefListValue;

namespace cefstandin {

// What one value holds. Texts are kept as UTF-8.
using ValueSlot = std::variant<std::monostate, bool, int, double, std::string, CefRefPtr<CefBinaryValue>,
                               CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>;

// The container that holds a dictionary or list, so that none is held twice or inside itself.
class ContainerNode {
 public:
  ContainerNode() = default;
  ContainerNode(const ContainerNode&) = delete;
  ContainerNode& operator=(const ContainerNode&) = delete;

 protected:
  ~ContainerNode() = default;
  ContainerNode* owner_ = nullptr;

  friend class ValueAccess;
};

class ValueAccess;

}  // namespace cefstandin

class CefBinaryValue : public virtual CefBaseRefCounted {
 public:
  // None for a null pointer or no bytes.
  static CefRefPtr<CefBinaryValue> Create(const void* data, std::size_t data_size);

  bool IsValid() const { return true; }
  bool IsSame(CefRefPtr<CefBinaryValue> that) const { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefBinaryValue> that) const;
  CefRefPtr<CefBinaryValue> Copy() const;
  std::size_t GetSize() const { return bytes_.size(); }
  // Copies up to buffer_size bytes starting at data_offset; returns how many were copied.
  std::size_t GetData(void* buffer, std::size_t buffer_size, std::size_t data_offset) const;

 private:
  explicit CefBinaryValue(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  ~CefBinaryValue() override = default;

  std::vector<unsigned char> bytes_;

  friend class cefstandin::ValueAccess;
  IMPLEMENT_REFCOUNTING(CefBinaryValue);
};

class CefValue : public virtual CefBaseRefCounted {
 public:
  // A new value of type null.
  static CefRefPtr<CefValue> Create();

  bool IsValid() const { return true; }
  // Same object, or both refer to the same binary, dictionary or list.
  bool IsSame(CefRefPtr<CefValue> that) const;
  bool IsEqual(CefRefPtr<CefValue> that) const;
  CefRefPtr<CefValue> Copy() const;

  CefValueType GetType() const;
  bool GetBool() const;
  int GetInt() const;
  // An int reads as a double too.
  double GetDouble() const;
  CefString GetString() const;
  CefRefPtr<CefBinaryValue> GetBinary() const;
  CefRefPtr<CefDictionaryValue> GetDictionary() const;
  CefRefPtr<CefListValue> GetList() const;

  bool SetNull();
  bool SetBool(bool value);
  bool SetInt(int value);
  // A value that is not finite is stored as 0, as JSON cannot carry it.
  bool SetDouble(double value);
  bool SetString(const CefString& value);
  bool SetBinary(CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value);
  bool SetList(CefRefPtr<CefListValue> value);

 private:
  CefValue() = default;
  ~CefValue() override = default;

  cefstandin::ValueSlot slot_;

  friend class cefstandin::ValueAccess;
  IMPLEMENT_REFCOUNTING(CefValue);
};

class CefDictionaryValue : public virtual CefBaseRefCounted, private cefstandin::ContainerNode {
 public:
  typedef std::vector<CefString> KeyList;

  static CefRefPtr<CefDictionaryValue> Create();

  bool IsValid() const { return true; }
  // Whether a container holds this dictionary.
  bool IsOwned() const { return owner_ != nullptr; }
  bool IsSame(CefRefPtr<CefDictionaryValue> that) const { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefDictionaryValue> that) const;
  // A deep copy; exclude_empty_children leaves out empty dictionaries and lists at every level.
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) const;

  std::size_t GetSize() const { return entries_.size(); }
  bool Clear();
  bool HasKey(const CefString& key) const;
  // The keys in byte order of their UTF-8 form.
  bool GetKeys(KeyList& keys) const;
  bool Remove(const CefString& key);
  // VTYPE_INVALID for a missing key.
  CefValueType GetType(const CefString& key) const;
  // None for a missing key; a binary, dictionary or list value refers to the stored child.
  CefRefPtr<CefValue> GetValue(const CefString& key) const;
  bool GetBool(const CefString& key) const;
  int GetInt(const CefString& key) const;
  double GetDouble(const CefString& key) const;
  CefString GetString(const CefString& key) const;
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;
  CefRefPtr<CefListValue> GetList(const CefString& key) const;

  bool SetValue(const CefString& key, CefRefPtr<CefValue> value);
  bool SetNull(const CefString& key);
  bool SetBool(const CefString& key, bool value);
  bool SetInt(const CefString& key, int value);
  bool SetDouble(const CefString& key, double value);
  bool SetString(const CefString& key, const CefString& value);
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value);
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value);

 private:
  CefDictionaryValue() = default;
  ~CefDictionaryValue() override;

  bool Store(const CefString& key, cefstandin::ValueSlot slot);

  std::map<std::string, cefstandin::ValueSlot> entries_;

  friend class cefstandin::ValueAccess;
  IMPLEMENT_REFCOUNTING(CefDictionaryValue);
};

class CefListValue : public virtual CefBaseRefCounted, private cefstandin::ContainerNode {
 public:
  static CefRefPtr<CefListValue> Create();

  bool IsValid() const { return true; }
  bool IsOwned() const { return owner_ != nullptr; }
  bool IsSame(CefRefPtr<CefListValue> that) const { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefListValue> that) const;
  CefRefPtr<CefListValue> Copy() const;

  // Growing adds null values.
  bool SetSize(std::size_t size);
  std::size_t GetSize() const { return items_.size(); }
  bool Clear();
  // Later elements move down by one.
  bool Remove(std::size_t index);
  // VTYPE_INVALID past the end.
  CefValueType GetType(std::size_t index) const;
  CefRefPtr<CefValue> GetValue(std::size_t index) const;
  bool GetBool(std::size_t index) const;
  int GetInt(std::size_t index) const;
  double GetDouble(std::size_t index) const;
  CefString GetString(std::size_t index) const;
  CefRefPtr<CefBinaryValue> GetBinary(std::size_t index) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const;
  CefRefPtr<CefListValue> GetList(std::size_t index) const;

  // Setting past the end grows the list with null values up to the index.
  bool SetValue(std::size_t index, CefRefPtr<CefValue> value);
  bool SetNull(std::size_t index);
  bool SetBool(std::size_t index, bool value);
  bool SetInt(std::size_t index, int value);
  bool SetDouble(std::size_t index, double value);
  bool SetString(std::size_t index, const CefString& value);
  bool SetBinary(std::size_t index, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value);
  bool SetList(std::size_t index, CefRefPtr<CefListValue> value);

 private:
  CefListValue() = default;
  ~CefListValue() override;

  bool Store(std::size_t index, cefstandin::ValueSlot slot);

  std::vector<cefstandin::ValueSlot> items_;

  friend class cefstandin::ValueAccess;
  IMPLEMENT_REFCOUNTING(CefListValue);
};
