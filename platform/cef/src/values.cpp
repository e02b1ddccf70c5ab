/*
 * Implements the value, dictionary, list and binary classes over one variant slot type, with
 * ValueAccess as the shared way in that the classes and deepCopy use. Dictionaries keep entries in
 * a map sorted by key, lists in a vector, and both hold children as references inside slots. A
 * dictionary or list child records its one holder in owner_: adopt sets it on each store, and
 * release clears it whenever a slot is overwritten, removed, cut off or destroyed, so a container
 * never sits inside itself or inside two holders. Typed getters fall back to false, zero, an empty
 * string or null when the key or index is missing or holds another type.
 */
#include "cef/values.h"

#include "valueaccess.h"

#include <cmath>
#include <cstring>

using cefstandin::ValueAccess;
using cefstandin::ValueSlot;

namespace cefstandin {

namespace {

template <typename T>
const T* peek(const ValueSlot& slot) {
  return std::get_if<T>(&slot);
}

// Only an empty dictionary or list counts here; empty strings and binary values survive the
// exclude-empty copy.
bool isEmptyContainer(const ValueSlot& slot) {
  if (auto* d = peek<CefRefPtr<CefDictionaryValue>>(slot)) return (*d)->GetSize() == 0;
  if (auto* l = peek<CefRefPtr<CefListValue>>(slot)) return (*l)->GetSize() == 0;
  return false;
}

// Walks from parent up the owner_ chain, so the result is true when candidate is parent itself or
// any container holding parent, directly or further up.
bool holdsOrIs(ContainerNode* candidate, ContainerNode* parent, ContainerNode* (*ownerOf)(ContainerNode*)) {
  for (ContainerNode* n = parent; n; n = ownerOf(n)) {
    if (n == candidate) return true;
  }
  return false;
}

}  // namespace

CefValueType ValueAccess::typeOf(const ValueSlot& slot) {
  // Relies on the slot's alternatives being in this order, the same order the std::get<5>, <6> and
  // <7> calls below assume; any other index, such as a valueless slot, reports invalid.
  switch (slot.index()) {
    case 0: return VTYPE_NULL;
    case 1: return VTYPE_BOOL;
    case 2: return VTYPE_INT;
    case 3: return VTYPE_DOUBLE;
    case 4: return VTYPE_STRING;
    case 5: return VTYPE_BINARY;
    case 6: return VTYPE_DICTIONARY;
    case 7: return VTYPE_LIST;
  }
  return VTYPE_INVALID;
}

ValueSlot ValueAccess::deepCopy(const ValueSlot& slot, bool excludeEmptyChildren) {
  // Containers are rebuilt through put and append, so every copied child is owned by the new copy;
  // binary data gets new bytes, and plain values are returned as they are.
  if (auto* d = peek<CefRefPtr<CefDictionaryValue>>(slot)) {
    CefRefPtr<CefDictionaryValue> copy = CefDictionaryValue::Create();
    for (const auto& [key, child] : (*d)->entries_) {
      ValueSlot childCopy = deepCopy(child, excludeEmptyChildren);
      // Children are copied before the test, so emptiness cascades: copying {a: {b: {}}} drops b,
      // which leaves a empty, so a is dropped too and the result is an empty dictionary. The
      // top-level container is returned even when empty.
      if (excludeEmptyChildren && isEmptyContainer(childCopy)) continue;
      put(*copy, key, std::move(childCopy));
    }
    return copy;
  }
  if (auto* l = peek<CefRefPtr<CefListValue>>(slot)) {
    CefRefPtr<CefListValue> copy = CefListValue::Create();
    for (const auto& child : (*l)->items_) {
      ValueSlot childCopy = deepCopy(child, excludeEmptyChildren);
      if (excludeEmptyChildren && isEmptyContainer(childCopy)) continue;
      append(*copy, std::move(childCopy));
    }
    return copy;
  }
  if (auto* b = peek<CefRefPtr<CefBinaryValue>>(slot)) return (*b)->Copy();
  return slot;
}

bool ValueAccess::equal(const ValueSlot& a, const ValueSlot& b) {
  // Different alternatives never compare equal, so an int 1 and a double 1.0 differ.
  if (a.index() != b.index()) return false;
  if (auto* d = peek<CefRefPtr<CefDictionaryValue>>(a)) return (*d)->IsEqual(std::get<6>(b));
  if (auto* l = peek<CefRefPtr<CefListValue>>(a)) return (*l)->IsEqual(std::get<7>(b));
  if (auto* bin = peek<CefRefPtr<CefBinaryValue>>(a)) return (*bin)->IsEqual(std::get<5>(b));
  // Null, bool, int, double and string slots compare by value.
  return a == b;
}

void ValueAccess::adopt(ContainerNode* parent, ValueSlot& slot) {
  auto ownerOf = [](ContainerNode* n) { return n->owner_; };
  ContainerNode* child = nullptr;
  if (auto* d = peek<CefRefPtr<CefDictionaryValue>>(slot)) child = node(d->get());
  if (auto* l = peek<CefRefPtr<CefListValue>>(slot)) child = node(l->get());
  if (!child) return;
  // Copying a child that already has a holder keeps each container in at most one parent, and
  // copying one that is parent or an ancestor of it prevents a cycle. Storing a dictionary into
  // itself therefore stores a copy taken before the new key exists. A free child is stored as the
  // same object, so the caller's reference still sees later changes.
  if (child->owner_ || holdsOrIs(child, parent, ownerOf)) {
    slot = deepCopy(slot);
    // The copy is a new container, so the pointer is read again before owner_ is set.
    if (auto* d = peek<CefRefPtr<CefDictionaryValue>>(slot)) child = node(d->get());
    if (auto* l = peek<CefRefPtr<CefListValue>>(slot)) child = node(l->get());
  }
  child->owner_ = parent;
}

void ValueAccess::release(ValueSlot& slot) {
  // Clearing owner_ lets the container be stored elsewhere later without being copied.
  if (auto* d = peek<CefRefPtr<CefDictionaryValue>>(slot)) node(d->get())->owner_ = nullptr;
  if (auto* l = peek<CefRefPtr<CefListValue>>(slot)) node(l->get())->owner_ = nullptr;
}

void ValueAccess::put(CefDictionaryValue& dict, std::string key, ValueSlot slot) {
  // Adoption happens before the map is touched, so a copy made for a self-insert does not include
  // the new entry.
  adopt(node(&dict), slot);
  auto it = dict.entries_.find(key);
  if (it != dict.entries_.end()) {
    // The replaced child is released before its slot is overwritten, or it would still name this
    // dictionary as its holder.
    release(it->second);
    it->second = std::move(slot);
  } else {
    dict.entries_.emplace(std::move(key), std::move(slot));
  }
}

void ValueAccess::append(CefListValue& list, ValueSlot slot) {
  adopt(node(&list), slot);
  list.items_.push_back(std::move(slot));
}

}  // namespace cefstandin

namespace {

template <typename T>
const T* slotGet(const ValueSlot* slot) {
  return slot ? std::get_if<T>(slot) : nullptr;
}

bool readBool(const ValueSlot* slot) {
  auto* v = slotGet<bool>(slot);
  return v ? *v : false;
}

int readInt(const ValueSlot* slot) {
  auto* v = slotGet<int>(slot);
  return v ? *v : 0;
}

double readDouble(const ValueSlot* slot) {
  if (auto* v = slotGet<double>(slot)) return *v;
  // Ints widen to doubles here, but readBool and readInt do no conversion between types.
  if (auto* i = slotGet<int>(slot)) return *i;
  return 0.0;
}

CefString readString(const ValueSlot* slot) {
  auto* v = slotGet<std::string>(slot);
  return v ? CefString(*v) : CefString();
}

template <typename T>
CefRefPtr<T> readRef(const ValueSlot* slot) {
  auto* v = slotGet<CefRefPtr<T>>(slot);
  return v ? *v : nullptr;
}

CefRefPtr<CefValue> valueOf(const ValueSlot* slot) {
  if (!slot) return nullptr;
  CefRefPtr<CefValue> value = CefValue::Create();
  // Binary data, dictionaries and lists are shared with the container; plain values are copies.
  ValueAccess::slotOf(*value) = *slot;
  return value;
}

// Callers test the pointer first; the later Store adopts any container in the slot, so a container
// that already has a holder arrives as a copy.
ValueSlot slotFromValue(const CefRefPtr<CefValue>& value) { return ValueAccess::slotOf(*value); }

// NaN and infinities are stored as 0.0, so SetDouble(INFINITY) reads back as 0.0.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

// ---- CefBinaryValue ----

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, std::size_t data_size) {
  // Null data or a size of zero gives no binary value at all rather than an empty one.
  if (!data || data_size == 0) return nullptr;
  auto* bytes = static_cast<const unsigned char*>(data);
  return new CefBinaryValue(std::vector<unsigned char>(bytes, bytes + data_size));
}

bool CefBinaryValue::IsEqual(CefRefPtr<CefBinaryValue> that) const { return that && that->bytes_ == bytes_; }

CefRefPtr<CefBinaryValue> CefBinaryValue::Copy() const { return new CefBinaryValue(bytes_); }

std::size_t CefBinaryValue::GetData(void* buffer, std::size_t buffer_size, std::size_t data_offset) const {
  // An offset at or past the end copies nothing; otherwise as many bytes as both the buffer and
  // the rest allow: 10 bytes, offset 8 and a 5-byte buffer copy 2.
  if (!buffer || data_offset >= bytes_.size()) return 0;
  std::size_t count = std::min(buffer_size, bytes_.size() - data_offset);
  std::memcpy(buffer, bytes_.data() + data_offset, count);
  return count;
}

// ---- CefValue ----

CefRefPtr<CefValue> CefValue::Create() { return new CefValue(); }

bool CefValue::IsSame(CefRefPtr<CefValue> that) const {
  if (!that) return false;
  if (that.get() == this) return true;
  const ValueSlot& other = that->slot_;
  // Two values are the same only when they share one binary, dictionary or list object; equal
  // plain values in two CefValues never are.
  if (slot_.index() != other.index()) return false;
  switch (slot_.index()) {
    case 5: return std::get<5>(slot_).get() == std::get<5>(other).get();
    case 6: return std::get<6>(slot_).get() == std::get<6>(other).get();
    case 7: return std::get<7>(slot_).get() == std::get<7>(other).get();
  }
  return false;
}

bool CefValue::IsEqual(CefRefPtr<CefValue> that) const { return that && ValueAccess::equal(slot_, that->slot_); }

CefRefPtr<CefValue> CefValue::Copy() const {
  CefRefPtr<CefValue> copy = Create();
  copy->slot_ = ValueAccess::deepCopy(slot_);
  return copy;
}

CefValueType CefValue::GetType() const { return ValueAccess::typeOf(slot_); }
bool CefValue::GetBool() const { return readBool(&slot_); }
int CefValue::GetInt() const { return readInt(&slot_); }
double CefValue::GetDouble() const { return readDouble(&slot_); }
CefString CefValue::GetString() const { return readString(&slot_); }
CefRefPtr<CefBinaryValue> CefValue::GetBinary() const { return readRef<CefBinaryValue>(&slot_); }
CefRefPtr<CefDictionaryValue> CefValue::GetDictionary() const { return readRef<CefDictionaryValue>(&slot_); }
CefRefPtr<CefListValue> CefValue::GetList() const { return readRef<CefListValue>(&slot_); }

bool CefValue::SetNull() {
  slot_ = std::monostate();
  return true;
}
bool CefValue::SetBool(bool value) {
  slot_ = value;
  return true;
}
bool CefValue::SetInt(int value) {
  slot_ = value;
  return true;
}
bool CefValue::SetDouble(double value) {
  slot_ = finiteOrZero(value);
  return true;
}
bool CefValue::SetString(const CefString& value) {
  slot_ = value.ToString();
  return true;
}
bool CefValue::SetBinary(CefRefPtr<CefBinaryValue> value) {
  if (!value) return false;
  slot_ = value;
  return true;
}
bool CefValue::SetDictionary(CefRefPtr<CefDictionaryValue> value) {
  if (!value) return false;
  slot_ = value;
  return true;
}
bool CefValue::SetList(CefRefPtr<CefListValue> value) {
  if (!value) return false;
  slot_ = value;
  return true;
}

// ---- CefDictionaryValue ----

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() { return new CefDictionaryValue(); }

CefDictionaryValue::~CefDictionaryValue() {
  // Releasing the children lets any of them still referenced elsewhere be stored into another
  // container without a copy.
  for (auto& entry : entries_) ValueAccess::release(entry.second);
}

bool CefDictionaryValue::IsEqual(CefRefPtr<CefDictionaryValue> that) const {
  if (!that) return false;
  if (that.get() == this) return true;
  // Both maps are sorted by key, so once the sizes match, walking them side by side compares entry
  // against entry.
  if (that->entries_.size() != entries_.size()) return false;
  auto a = entries_.begin();
  auto b = that->entries_.begin();
  for (; a != entries_.end(); ++a, ++b) {
    if (a->first != b->first || !ValueAccess::equal(a->second, b->second)) return false;
  }
  return true;
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy(bool exclude_empty_children) const {
  // Wraps this dictionary in a slot to reuse the recursive copy; the const_cast is needed because
  // the slot holds a non-const reference, and std::get<6> succeeds because copying a dictionary
  // yields a dictionary.
  ValueSlot self = CefRefPtr<CefDictionaryValue>(const_cast<CefDictionaryValue*>(this));
  return std::get<6>(ValueAccess::deepCopy(self, exclude_empty_children));
}

bool CefDictionaryValue::Clear() {
  for (auto& entry : entries_) ValueAccess::release(entry.second);
  entries_.clear();
  return true;
}

bool CefDictionaryValue::HasKey(const CefString& key) const { return entries_.count(key.ToString()) > 0; }

bool CefDictionaryValue::GetKeys(KeyList& keys) const {
  // Appends to whatever keys already holds, in sorted key order, without clearing it first.
  for (const auto& entry : entries_) keys.emplace_back(entry.first);
  return true;
}

bool CefDictionaryValue::Remove(const CefString& key) {
  auto it = entries_.find(key.ToString());
  if (it == entries_.end()) return false;
  ValueAccess::release(it->second);
  entries_.erase(it);
  return true;
}

namespace {
const ValueSlot* findEntry(const std::map<std::string, ValueSlot>& entries, const CefString& key) {
  auto it = entries.find(key.ToString());
  return it == entries.end() ? nullptr : &it->second;
}
}  // namespace

CefValueType CefDictionaryValue::GetType(const CefString& key) const {
  const ValueSlot* slot = findEntry(entries_, key);
  return slot ? ValueAccess::typeOf(*slot) : VTYPE_INVALID;
}
CefRefPtr<CefValue> CefDictionaryValue::GetValue(const CefString& key) const { return valueOf(findEntry(entries_, key)); }
bool CefDictionaryValue::GetBool(const CefString& key) const { return readBool(findEntry(entries_, key)); }
int CefDictionaryValue::GetInt(const CefString& key) const { return readInt(findEntry(entries_, key)); }
double CefDictionaryValue::GetDouble(const CefString& key) const { return readDouble(findEntry(entries_, key)); }
CefString CefDictionaryValue::GetString(const CefString& key) const { return readString(findEntry(entries_, key)); }
CefRefPtr<CefBinaryValue> CefDictionaryValue::GetBinary(const CefString& key) const {
  return readRef<CefBinaryValue>(findEntry(entries_, key));
}
CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& key) const {
  return readRef<CefDictionaryValue>(findEntry(entries_, key));
}
CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& key) const {
  return readRef<CefListValue>(findEntry(entries_, key));
}

bool CefDictionaryValue::Store(const CefString& key, ValueSlot slot) {
  // Store always succeeds; the typed setters return false only for a null reference argument.
  ValueAccess::put(*this, key.ToString(), std::move(slot));
  return true;
}

bool CefDictionaryValue::SetValue(const CefString& key, CefRefPtr<CefValue> value) {
  return value && Store(key, slotFromValue(value));
}
bool CefDictionaryValue::SetNull(const CefString& key) { return Store(key, std::monostate()); }
bool CefDictionaryValue::SetBool(const CefString& key, bool value) { return Store(key, value); }
bool CefDictionaryValue::SetInt(const CefString& key, int value) { return Store(key, value); }
bool CefDictionaryValue::SetDouble(const CefString& key, double value) { return Store(key, finiteOrZero(value)); }
bool CefDictionaryValue::SetString(const CefString& key, const CefString& value) {
  return Store(key, value.ToString());
}
bool CefDictionaryValue::SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) {
  return value && Store(key, value);
}
bool CefDictionaryValue::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) {
  return value && Store(key, value);
}
bool CefDictionaryValue::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  return value && Store(key, value);
}

// ---- CefListValue ----

CefRefPtr<CefListValue> CefListValue::Create() { return new CefListValue(); }

CefListValue::~CefListValue() {
  for (auto& item : items_) ValueAccess::release(item);
}

bool CefListValue::IsEqual(CefRefPtr<CefListValue> that) const {
  if (!that) return false;
  if (that.get() == this) return true;
  if (that->items_.size() != items_.size()) return false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!ValueAccess::equal(items_[i], that->items_[i])) return false;
  }
  return true;
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
  ValueSlot self = CefRefPtr<CefListValue>(const_cast<CefListValue*>(this));
  return std::get<7>(ValueAccess::deepCopy(self));
}

bool CefListValue::SetSize(std::size_t size) {
  // Items beyond the new size are released before resize destroys them, and growing adds null
  // slots.
  for (std::size_t i = size; i < items_.size(); ++i) ValueAccess::release(items_[i]);
  items_.resize(size);
  return true;
}

bool CefListValue::Clear() { return SetSize(0); }

bool CefListValue::Remove(std::size_t index) {
  if (index >= items_.size()) return false;
  ValueAccess::release(items_[index]);
  // Later items shift down one index.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

namespace {
const ValueSlot* findItem(const std::vector<ValueSlot>& items, std::size_t index) {
  return index < items.size() ? &items[index] : nullptr;
}
}  // namespace

CefValueType CefListValue::GetType(std::size_t index) const {
  const ValueSlot* slot = findItem(items_, index);
  return slot ? ValueAccess::typeOf(*slot) : VTYPE_INVALID;
}
CefRefPtr<CefValue> CefListValue::GetValue(std::size_t index) const { return valueOf(findItem(items_, index)); }
bool CefListValue::GetBool(std::size_t index) const { return readBool(findItem(items_, index)); }
int CefListValue::GetInt(std::size_t index) const { return readInt(findItem(items_, index)); }
double CefListValue::GetDouble(std::size_t index) const { return readDouble(findItem(items_, index)); }
CefString CefListValue::GetString(std::size_t index) const { return readString(findItem(items_, index)); }
CefRefPtr<CefBinaryValue> CefListValue::GetBinary(std::size_t index) const {
  return readRef<CefBinaryValue>(findItem(items_, index));
}
CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(std::size_t index) const {
  return readRef<CefDictionaryValue>(findItem(items_, index));
}
CefRefPtr<CefListValue> CefListValue::GetList(std::size_t index) const {
  return readRef<CefListValue>(findItem(items_, index));
}

bool CefListValue::Store(std::size_t index, ValueSlot slot) {
  ValueAccess::adopt(ValueAccess::node(this), slot);
  // Storing past the end grows the list with null slots: on a one-item list, SetInt(3, 7) leaves
  // indexes 1 and 2 null and the size at 4.
  if (index >= items_.size()) items_.resize(index + 1);
  // Whatever the slot held is released first; for a new null slot this does nothing.
  ValueAccess::release(items_[index]);
  items_[index] = std::move(slot);
  return true;
}

bool CefListValue::SetValue(std::size_t index, CefRefPtr<CefValue> value) {
  return value && Store(index, slotFromValue(value));
}
bool CefListValue::SetNull(std::size_t index) { return Store(index, std::monostate()); }
bool CefListValue::SetBool(std::size_t index, bool value) { return Store(index, value); }
bool CefListValue::SetInt(std::size_t index, int value) { return Store(index, value); }
bool CefListValue::SetDouble(std::size_t index, double value) { return Store(index, finiteOrZero(value)); }
bool CefListValue::SetString(std::size_t index, const CefString& value) { return Store(index, value.ToString()); }
bool CefListValue::SetBinary(std::size_t index, CefRefPtr<CefBinaryValue> value) {
  return value && Store(index, value);
}
bool CefListValue::SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value) {
  return value && Store(index, value);
}
bool CefListValue::SetList(std::size_t index, CefRefPtr<CefListValue> value) {
  return value && Store(index, value);
}
