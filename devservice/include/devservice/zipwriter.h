#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Zip archives made in memory: the courseware archives the service hands out, and the damaged or hostile
// archives that tests feed to the client's extractor (any entry name, link entries, a wrong CRC, a wrong
// declared size).
namespace devservice {

struct ZipEntry {
  std::string name;      // as stored; a folder entry ends in "/"
  std::string content;   // empty for a folder
  bool deflate = true;   // false: stored as it is (pictures, as common zip writers keep them)
  uint32_t unixMode = 0;  // 0: a plain file 0644 or a folder 0755; 0120777 makes a link entry
  std::optional<uint32_t> crc;           // a CRC other than the content's
  std::optional<uint32_t> declaredSize;  // an uncompressed size other than the content's

  static ZipEntry file(std::string name, std::string content, bool deflate = true);
  static ZipEntry folder(std::string name);  // "/" is appended when missing
};

// The whole archive: local headers with the data, the central directory and its end record.
std::string makeZip(const std::vector<ZipEntry>& entries);

// The lower-case hex MD5 of bytes.
std::string md5Hex(const std::string& bytes);

// size bytes that do not compress (a fixed sequence per seed), as picture data is.
std::string incompressibleBytes(uint64_t size, uint64_t seed);

}  // namespace devservice
