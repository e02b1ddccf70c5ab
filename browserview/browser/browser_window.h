#pragma once

#include "cef/refcount.h"

#include <cstdint>

namespace client {

// The native-window side of one view's browser. Every browser window takes a unique id, counting from 1,
// under which the process context keeps it while it lives.
class BrowserWindow : public base::RefCountedThreadSafe<BrowserWindow> {
 public:
  uint64_t id() const { return id_; }

 protected:
  BrowserWindow();
  virtual ~BrowserWindow();

 private:
  friend class base::RefCountedThreadSafe<BrowserWindow>;
  const uint64_t id_;
};

}  // namespace client
