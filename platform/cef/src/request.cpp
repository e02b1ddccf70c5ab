/*
 * Holds request data behind one mutex per object. A post-data element is either empty or a byte
 * buffer, post data keeps a list of distinct elements, and a request carries a URL, method,
 * headers, identifier and post data. Each accessor holds its object's lock for a single read or
 * write. ToBytes first takes a snapshot of the element list, then reads each element under that
 * element's own lock.
 */
#include "cef/request.h"

#include <algorithm>
#include <cstring>

CefRefPtr<CefPostDataElement> CefPostDataElement::Create() { return new CefPostDataElement(); }

void CefPostDataElement::SetToEmpty() {
  std::lock_guard<std::mutex> lock(mutex_);
  type_ = PDE_TYPE_EMPTY;
  bytes_.clear();
}

void CefPostDataElement::SetToBytes(size_t size, const void* bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  type_ = PDE_TYPE_BYTES;
  // A null pointer gives an empty buffer whatever size says, but the type still becomes bytes.
  bytes_.assign(bytes ? static_cast<const char*>(bytes) : "", bytes ? size : 0);
}

CefPostDataElement::Type CefPostDataElement::GetType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return type_;
}

size_t CefPostDataElement::GetBytesCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_.size();
}

size_t CefPostDataElement::GetBytes(size_t size, void* bytes) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // At most size bytes are copied; with 10 bytes stored and size 4, the first 4 are copied and 4
  // is returned.
  const size_t count = std::min(size, bytes_.size());
  if (count > 0 && bytes) std::memcpy(bytes, bytes_.data(), count);
  // A null destination copies nothing and returns 0, so the stored length must be read through
  // GetBytesCount.
  return bytes ? count : 0;
}

CefRefPtr<CefPostData> CefPostData::Create() { return new CefPostData(); }

size_t CefPostData::GetElementCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return elements_.size();
}

void CefPostData::GetElements(ElementVector& elements) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copies the vector of reference pointers, so later adds and removals do not change the caller's
  // copy, while the elements themselves stay shared.
  elements = elements_;
}

bool CefPostData::RemoveElement(CefRefPtr<CefPostDataElement> element) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Matching is by pointer identity, not by content.
  const auto found = std::find(elements_.begin(), elements_.end(), element);
  if (found == elements_.end()) return false;
  elements_.erase(found);
  return true;
}

bool CefPostData::AddElement(CefRefPtr<CefPostDataElement> element) {
  if (!element) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Refuses an element already in the list, so each element appears at most once.
  if (std::find(elements_.begin(), elements_.end(), element) != elements_.end()) return false;
  elements_.push_back(element);
  return true;
}

void CefPostData::RemoveElements() {
  std::lock_guard<std::mutex> lock(mutex_);
  elements_.clear();
}

std::string CefPostData::ToBytes() const {
  ElementVector elements;
  // Works on a snapshot so the list lock is not held while each element takes its own lock.
  GetElements(elements);
  std::string bytes;
  for (const CefRefPtr<CefPostDataElement>& element : elements) {
    const size_t start = bytes.size();
    // Grows by the element's current count, then shrinks to what GetBytes actually copied, in case
    // the element changed between the two calls; with 3 bytes already gathered and an element of
    // 5, bytes grows from 3 to 8.
    bytes.resize(start + element->GetBytesCount());
    bytes.resize(start + element->GetBytes(bytes.size() - start, &bytes[0] + start));
  }
  return bytes;
}

CefRefPtr<CefRequest> CefRequest::Create() { return new CefRequest(); }

CefRefPtr<CefPostData> CefRequest::GetPostData() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return postData_;
}

void CefRequest::SetPostData(CefRefPtr<CefPostData> postData) {
  std::lock_guard<std::mutex> lock(mutex_);
  postData_ = postData;
}

CefString CefRequest::GetURL() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return url_;
}

void CefRequest::SetURL(const CefString& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = url;
}

CefString CefRequest::GetMethod() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return method_;
}

void CefRequest::SetMethod(const CefString& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  method_ = method;
}

void CefRequest::GetHeaderMap(HeaderMap& headerMap) const {
  std::lock_guard<std::mutex> lock(mutex_);
  headerMap = headers_;
}

void CefRequest::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> lock(mutex_);
  headers_ = headerMap;
}

// URL, method and headers change under one hold of the lock; post data and identifier are left as
// they are.
void CefRequest::Set(const CefString& url, const CefString& method, const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = url;
  method_ = method;
  headers_ = headerMap;
}

uint64 CefRequest::GetIdentifier() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identifier_;
}

void CefRequest::SetIdentifier(uint64 identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  identifier_ = identifier;
}
