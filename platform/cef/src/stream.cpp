/*
 * Provides stream readers over a file or over an in-memory copy of data, and a stream writer over
 * a file. The file classes forward each call to the matching stdio function on a handle they own,
 * and they close it in their destructor. DataReader keeps its own position and end flag over a
 * private byte vector. The factories return null for an empty name, a failed open or null data.
 */
#include "cef/stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class FileReader : public CefStreamReader {
 public:
  explicit FileReader(std::FILE* file) : file_(file) {}

  // Counts are in whole items of size bytes, as fread gives them.
  size_t Read(void* ptr, size_t size, size_t n) override { return std::fread(ptr, size, n, file_); }
  int Seek(int64_t offset, int whence) override { return fseeko(file_, static_cast<off_t>(offset), whence); }
  int64_t Tell() override { return ftello(file_); }
  int Eof() override { return std::feof(file_); }
  bool MayBlock() override { return true; }

 private:
  // The destructor is private, so instances are released only through reference counting, and the
  // handle closes with the last reference.
  ~FileReader() override { std::fclose(file_); }

  std::FILE* file_;

  IMPLEMENT_REFCOUNTING(FileReader);
};

class DataReader : public CefStreamReader {
 public:
  explicit DataReader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  size_t Read(void* ptr, size_t size, size_t n) override {
    if (size == 0) return 0;
    const size_t left = bytes_.size() - position_;
    // Only whole items are copied: with 10 bytes left, size 4 and n 3, 2 items (8 bytes) are read,
    // 2 bytes stay unread, and the end flag is set.
    const size_t items = std::min(n, left / size);
    if (items < n) eof_ = true;
    std::memcpy(ptr, bytes_.data() + position_, items * size);
    position_ += items * size;
    return items;
  }

  int Seek(int64_t offset, int whence) override {
    int64_t base = 0;
    // The base is chosen by whence; any whence other than the three standard ones fails with -1.
    if (whence == SEEK_CUR) base = static_cast<int64_t>(position_);
    else if (whence == SEEK_END) base = static_cast<int64_t>(bytes_.size());
    else if (whence != SEEK_SET) return -1;
    const int64_t target = base + offset;
    // Targets outside 0 to size are refused and the position stays unchanged; the end itself is
    // allowed. With size 10, SEEK_END with -3 moves to 7.
    if (target < 0 || target > static_cast<int64_t>(bytes_.size())) return -1;
    position_ = static_cast<size_t>(target);
    // A successful seek clears the flag set by a short read.
    eof_ = false;
    return 0;
  }

  int64_t Tell() override { return static_cast<int64_t>(position_); }
  // End is reported after a short read, or as soon as the position reaches the size, even before
  // any read tries past it.
  int Eof() override { return eof_ || position_ >= bytes_.size() ? 1 : 0; }
  bool MayBlock() override { return false; }

 private:
  ~DataReader() override = default;

  std::vector<unsigned char> bytes_;
  size_t position_ = 0;
  bool eof_ = false;

  IMPLEMENT_REFCOUNTING(DataReader);
};

class FileWriter : public CefStreamWriter {
 public:
  explicit FileWriter(std::FILE* file) : file_(file) {}

  size_t Write(const void* ptr, size_t size, size_t n) override { return std::fwrite(ptr, size, n, file_); }
  int Seek(int64_t offset, int whence) override { return fseeko(file_, static_cast<off_t>(offset), whence); }
  int64_t Tell() override { return ftello(file_); }
  int Flush() override { return std::fflush(file_); }
  bool MayBlock() override { return true; }

 private:
  ~FileWriter() override { std::fclose(file_); }

  std::FILE* file_;

  IMPLEMENT_REFCOUNTING(FileWriter);
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForFile(const CefString& fileName) {
  const std::string path = fileName.ToString();
  if (path.empty()) return nullptr;
  // The e flag is the glibc extension that opens the file close-on-exec.
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return nullptr;
  return new FileReader(file);
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(void* data, size_t size) {
  if (!data) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The bytes are copied, so the caller's buffer need not outlive the reader; size 0 with non-null
  // data gives an empty reader.
  return new DataReader(std::vector<unsigned char>(bytes, bytes + size));
}

CefRefPtr<CefStreamWriter> CefStreamWriter::CreateForFile(const CefString& fileName) {
  const std::string path = fileName.ToString();
  if (path.empty()) return nullptr;
  // Mode w creates the file or truncates an existing one.
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (!file) return nullptr;
  return new FileWriter(file);
}
