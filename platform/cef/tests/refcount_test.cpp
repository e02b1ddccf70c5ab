/*
 * Checks reference counting for two bases. `CefRefPtr` is used with classes that use
 * `IMPLEMENT_REFCOUNTING` and inherit virtually from `CefBaseRefCounted`; `scoped_refptr` is used
 * with `base::RefCountedThreadSafe`. Each counted object raises a caller-owned counter in its
 * private destructor, so tests can see exactly when, and how often, the last release destroys it.
 * The cases cover conversion to a base interface, moves, comparison, counting from many threads,
 * and assigning a derived reference or a `scoped_refptr` to a `CefRefPtr` of the base.
 */
#include "cef/refcount.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Inherits `CefBaseRefCounted` virtually, so a class can take the counting members from the macro
// and still convert to this interface.
class Interface : public virtual CefBaseRefCounted {
 public:
  virtual int Value() const = 0;
};

class Counted : public Interface {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  int Value() const override { return 7; }

 private:
  // Private, so the object can only be destroyed by the release of its last reference, never by
  // delete or on the stack.
  ~Counted() override { ++*destroyed_; }
  int* destroyed_;
  IMPLEMENT_REFCOUNTING(Counted);
};

class Shared : public base::RefCountedThreadSafe<Shared> {
 public:
  explicit Shared(int* destroyed) : destroyed_(destroyed) {}

 private:
  // Needed so the thread-safe base can call the private destructor on the last release.
  friend class base::RefCountedThreadSafe<Shared>;
  ~Shared() { ++*destroyed_; }
  int* destroyed_;
};

TEST(CountedReference, LastReleaseDestroysOnce) {
  int destroyed = 0;
  {
    CefRefPtr<Counted> a = new Counted(&destroyed);
    EXPECT_TRUE(a->HasOneRef());
    CefRefPtr<Interface> b = a;  // to the interface
    EXPECT_FALSE(a->HasOneRef());
    EXPECT_EQ(b->Value(), 7);
    // Releasing one of two references leaves the object alive and b holding the only one.
    a = nullptr;
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(b->HasOneRef());
    CefRefPtr<Interface> moved = std::move(b);
    // A move passes the reference on without counting it up, and leaves the source empty.
    EXPECT_FALSE(b);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(CountedReference, ComparesAndTestsLikeAPointer) {
  int destroyed = 0;
  CefRefPtr<Counted> a = new Counted(&destroyed);
  CefRefPtr<Counted> same = a;
  CefRefPtr<Counted> none;
  EXPECT_TRUE(a == same);
  EXPECT_TRUE(a != none);
  EXPECT_FALSE(none);
  EXPECT_TRUE(a.get() == same.get());
}

TEST(CountedReference, ThreadSafeBaseCountsAcrossThreads) {
  int destroyed = 0;
  scoped_refptr<Shared> shared = new Shared(&destroyed);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread captures its own copy, then takes and drops 10000 more. After the joins the test
    // expects every copy to be gone and the count back to one.
    threads.emplace_back([shared] {
      for (int i = 0; i < 10000; ++i) {
        scoped_refptr<Shared> copy = shared;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(shared->HasOneRef());
  shared = nullptr;
  EXPECT_EQ(destroyed, 1);
}

}  // namespace

namespace {

class Base : public virtual CefBaseRefCounted {
 public:
  virtual int Kind() const { return 1; }
};

class Derived : public Base {
 public:
  explicit Derived(int* destroyed) : destroyed_(destroyed) {}
  int Kind() const override { return 2; }

 private:
  ~Derived() override { ++*destroyed_; }
  int* destroyed_;
  IMPLEMENT_REFCOUNTING(Derived);
};

TEST(CefRefPtr, TakesAReferenceOfADerivedType) {
  int destroyed = 0;
  {
    CefRefPtr<Base> base;
    // The temporary is the only other holder, so base keeps the object alive once the temporary is
    // gone.
    base = CefRefPtr<Derived>(new Derived(&destroyed));  // a temporary
    EXPECT_EQ(base->Kind(), 2);
    CefRefPtr<Derived> named(new Derived(&destroyed));
    // Assigning releases the first object (destroyed becomes 1), and named and base now share the
    // second.
    base = named;  // a named reference: both hold it now
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(named->HasOneRef());
    scoped_refptr<Derived> plain(new Derived(&destroyed));
    // Assigning a `scoped_refptr` works too. base lets go of the second object, but named still
    // holds it, so nothing is destroyed yet.
    base = plain;
    EXPECT_EQ(destroyed, 1);  // the second object is still held by named
  }
  // Leaving the scope releases named, plain and base, so all three objects have been destroyed by
  // now.
  EXPECT_EQ(destroyed, 3);
}

}  // namespace
