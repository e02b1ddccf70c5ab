/*
 * Loads a shared library from an absolute path and resolves its lum_ordinal_export function,
 * through which function() turns an ordinal into an address. load first drops any library already
 * held, and a failed load leaves none, with error_ saying why. function() returns null while
 * nothing is loaded.
 */
#include "platform/ordinallibrary.h"

#include <dlfcn.h>

namespace platform {

OrdinalLibrary::~OrdinalLibrary() { unload(); }

bool OrdinalLibrary::load(const std::string& path) {
  unload();
  if (path.empty() || path[0] != '/') {
    error_ = "not an absolute library path: " + path;
    return false;
  }
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = ::dlerror();
    error_ = reason ? reason : "cannot load " + path;
    return false;
  }
  table_ = reinterpret_cast<OrdinalExportFunction>(::dlsym(handle_, "lum_ordinal_export"));
  if (!table_) {
    error_ = "no ordinal table in " + path;
    unload();
    return false;
  }
  error_.clear();
  return true;
}

void OrdinalLibrary::unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  table_ = nullptr;
}

void* OrdinalLibrary::function(int ordinal) const { return table_ ? table_(ordinal) : nullptr; }

}  // namespace platform
