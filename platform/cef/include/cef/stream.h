#pragma once

#include "cef/cefstring.h"
#include "cef/refcount.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Byte streams over files and memory. Read and Write move size * n bytes at most and answer how many
// whole items moved; Seek takes SEEK_SET, SEEK_CUR or SEEK_END and answers 0 on success.
class CefStreamReader : public virtual CefBaseRefCounted {
 public:
  // None when the file cannot be opened for reading. The path is UTF-8.
  static CefRefPtr<CefStreamReader> CreateForFile(const CefString& fileName);
  // A reader over its own copy of the bytes, taken at once; none for a null pointer.
  static CefRefPtr<CefStreamReader> CreateForData(void* data, size_t size);

  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};

class CefStreamWriter : public virtual CefBaseRefCounted {
 public:
  // Creates or empties the file; none when that fails. The file closes with the last reference.
  static CefRefPtr<CefStreamWriter> CreateForFile(const CefString& fileName);

  virtual size_t Write(const void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Flush() = 0;
  virtual bool MayBlock() = 0;
};
