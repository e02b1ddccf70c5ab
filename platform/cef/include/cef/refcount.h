#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

// Reference counting of the engine stand-in. Counts are atomic, so a counted object may be released on
// another thread than the one that made it. Interfaces derive virtually from CefBaseRefCounted so that
// one object implementing several of them keeps one count; IMPLEMENT_REFCOUNTING supplies the count.

class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  // True when this call released the last reference (the object is gone afterwards).
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;
  virtual bool HasAtLeastOneRef() const = 0;

 protected:
  virtual ~CefBaseRefCounted() = default;
};

// The counter that IMPLEMENT_REFCOUNTING places in a class.
class CefRefCount {
 public:
  CefRefCount() = default;
  CefRefCount(const CefRefCount&) = delete;
  CefRefCount& operator=(const CefRefCount&) = delete;

  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // True when the count reached zero.
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const { return count_.load(std::memory_order_acquire) > 0; }

 private:
  mutable std::atomic<int> count_{0};
};

#define IMPLEMENT_REFCOUNTING(ClassName)                                              \
 public:                                                                              \
  void AddRef() const override { ref_count_.AddRef(); }                               \
  bool Release() const override {                                                     \
    if (ref_count_.Release()) {                                                       \
      delete this;                                                                    \
      return true;                                                                    \
    }                                                                                 \
    return false;                                                                     \
  }                                                                                   \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }                  \
  bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); }    \
                                                                                      \
 private:                                                                             \
  CefRefCount ref_count_

// A counted reference to any type with AddRef() and Release(). It converts to the plain pointer, so it
// tests as a condition and compares like one.
template <typename T>
class scoped_refptr {
 public:
  scoped_refptr() = default;
  scoped_refptr(std::nullptr_t) {}
  scoped_refptr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  scoped_refptr(const scoped_refptr& other) : scoped_refptr(other.ptr_) {}
  scoped_refptr(scoped_refptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <typename U>
  scoped_refptr(const scoped_refptr<U>& other) : scoped_refptr(other.get()) {}
  template <typename U>
  scoped_refptr(scoped_refptr<U>&& other) noexcept : ptr_(other.release()) {}

  ~scoped_refptr() {
    if (ptr_) ptr_->Release();
  }

  scoped_refptr& operator=(T* p) {
    scoped_refptr(p).swap(*this);
    return *this;
  }
  scoped_refptr& operator=(const scoped_refptr& other) {
    scoped_refptr(other).swap(*this);
    return *this;
  }
  scoped_refptr& operator=(scoped_refptr&& other) noexcept {
    scoped_refptr(std::move(other)).swap(*this);
    return *this;
  }
  template <typename U>
  scoped_refptr& operator=(const scoped_refptr<U>& other) {
    scoped_refptr(other).swap(*this);
    return *this;
  }

  T* get() const { return ptr_; }
  operator T*() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }

  void swap(scoped_refptr& other) noexcept { std::swap(ptr_, other.ptr_); }

  // Gives up the reference without releasing it.
  T* release() { return std::exchange(ptr_, nullptr); }

 private:
  T* ptr_ = nullptr;
};

template <typename T>
class CefRefPtr : public scoped_refptr<T> {
 public:
  using scoped_refptr<T>::scoped_refptr;
  CefRefPtr() = default;
  CefRefPtr(const CefRefPtr&) = default;
  CefRefPtr(CefRefPtr&&) noexcept = default;
  CefRefPtr& operator=(const CefRefPtr&) = default;
  CefRefPtr& operator=(CefRefPtr&&) noexcept = default;
  CefRefPtr& operator=(T* p) {
    scoped_refptr<T>::operator=(p);
    return *this;
  }
  // A reference of a derived type: exact templates, so the assignment does not have to choose between
  // converting through the plain pointer and converting through a new reference.
  template <typename U>
  CefRefPtr& operator=(const scoped_refptr<U>& other) {
    scoped_refptr<T>::operator=(scoped_refptr<T>(other));
    return *this;
  }
  template <typename U>
  CefRefPtr& operator=(scoped_refptr<U>&& other) {
    scoped_refptr<T>::operator=(scoped_refptr<T>(std::move(other)));
    return *this;
  }
};

namespace base {

// Base of a class counted through scoped_refptr without a virtual interface; the count is atomic.
template <typename T>
class RefCountedThreadSafe {
 public:
  void AddRef() const { count_.AddRef(); }
  void Release() const {
    if (count_.Release()) delete static_cast<const T*>(this);
  }
  bool HasOneRef() const { return count_.HasOneRef(); }

 protected:
  RefCountedThreadSafe() = default;
  ~RefCountedThreadSafe() = default;

 private:
  CefRefCount count_;
};

}  // namespace base
