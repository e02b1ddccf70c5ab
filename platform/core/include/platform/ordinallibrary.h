#pragma once

#include <string>

// Outside libraries that are reached by export ordinals. Each such library exports one C
// function, "lum_ordinal_export", that answers the address of the function with a given ordinal (null
// for an unknown one). Libraries are only ever loaded by full path.
namespace platform {

using OrdinalExportFunction = void* (*)(int ordinal);

class OrdinalLibrary {
 public:
  OrdinalLibrary() = default;
  ~OrdinalLibrary();
  OrdinalLibrary(const OrdinalLibrary&) = delete;
  OrdinalLibrary& operator=(const OrdinalLibrary&) = delete;

  // Loads the library at an absolute path; false (with errorText) for a relative path, a missing file,
  // or a library without the ordinal table.
  bool load(const std::string& path);
  void unload();
  bool loaded() const { return handle_ != nullptr; }

  // The function of an ordinal, cast by the caller; null when unknown or not loaded.
  void* function(int ordinal) const;
  template <typename Function>
  Function function(int ordinal) const {
    return reinterpret_cast<Function>(function(ordinal));
  }

  const std::string& errorText() const { return error_; }

 private:
  void* handle_ = nullptr;
  OrdinalExportFunction table_ = nullptr;
  std::string error_;
};

}  // namespace platform
