/*
 * Builds ZIP archives in memory. For each entry, makeZip appends a local header and the stored or
 * raw-deflated data to the output, and at the same time writes the matching central record into a
 * second buffer. Once all entries are done, it appends that directory and an end record that
 * points back at it. ZipEntry's two factories set the name, content and method. The optional crc,
 * declaredSize and unixMode fields, when set, replace the values makeZip would compute, so a
 * caller can declare values that differ from the real data. md5Hex and incompressibleBytes give
 * callers a checksum and hard-to-compress filler.
 */
#include "devservice/zipwriter.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <zlib.h>

#include <stdexcept>

namespace devservice {
namespace {

// Writes little-endian, as every ZIP field is; only the low 16 bits of value are written.
void put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Negative window bits give a raw deflate stream with no zlib header or checksum, which is what
// ZIP method 8 stores. One Z_FINISH call into a deflateBound-sized buffer finishes the whole
// stream.
std::string rawDeflate(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // total_out is the compressed length, and the unused part of the bound is dropped. deflateEnd
  // runs before the check so the stream is freed even when the function throws.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// DOS date and time of 2026-01-05 10:00:00.
constexpr uint32_t kDosTime = (10u << 11);
// The date packs year offset 46 into bits 9 to 15, month 1 into bits 5 to 8 and day 5 into bits 0
// to 4. The time has hour 10 in bits 11 to 15 and zero minutes and seconds.
constexpr uint32_t kDosDate = ((2026u - 1980u) << 9) | (1u << 5) | 5u;

}  // namespace

ZipEntry ZipEntry::file(std::string name, std::string content, bool deflate) {
  ZipEntry entry;
  entry.name = std::move(name);
  entry.content = std::move(content);
  entry.deflate = deflate;
  return entry;
}

ZipEntry ZipEntry::folder(std::string name) {
  ZipEntry entry;
  entry.name = std::move(name);
  // makeZip tells folders apart only by a trailing slash, so one is added here; an empty name
  // becomes "/".
  if (entry.name.empty() || entry.name.back() != '/') entry.name.push_back('/');
  entry.deflate = false;
  return entry;
}

std::string makeZip(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    // Folder status comes from the name alone, so a file() entry whose name ends in '/' is also
    // stored as a folder without compression.
    const bool isFolder = !entry.name.empty() && entry.name.back() == '/';
    const std::string data = entry.deflate && !isFolder ? rawDeflate(entry.content) : entry.content;
    // The CRC is taken over the uncompressed content, not over the stored data, as ZIP expects.
    const uint32_t crc = entry.crc ? *entry.crc
                                   : static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(entry.content.data()),
                                                                 static_cast<uInt>(entry.content.size())));
    const uint32_t size = entry.declaredSize ? *entry.declaredSize : static_cast<uint32_t>(entry.content.size());
    const uint32_t method = entry.deflate && !isFolder ? 8 : 0;
    // 040755 is a directory with rwxr-xr-x and 0100644 a regular file with rw-r--r--. A zero
    // unixMode counts as unset.
    const uint32_t mode = entry.unixMode ? entry.unixMode : (isFolder ? 040755u : 0100644u);
    // No ZIP64 records are written, so offsets, sizes and the entry count are only correct while
    // they fit 32 and 16 bits.
    const auto offset = static_cast<uint32_t>(out.size());

    // Local header fields in order: version 20 needed, general flag 0x0800, method, time, date,
    // CRC, compressed size, uncompressed size, name length, and an empty extra field.
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names in UTF-8
    put16(out, method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(data.size()));
    put32(out, size);
    put16(out, static_cast<uint32_t>(entry.name.size()));
    put16(out, 0);
    out += entry.name;
    out += data;

    // The central record repeats the local header's values. It then adds zeroed extra, comment,
    // disk and internal-attribute fields, the external attributes, and the offset of the local
    // header.
    put32(directory, 0x02014b50);
    put16(directory, (3u << 8) | 20u);  // made on Unix, so the external attributes carry the mode
    put16(directory, 20);
    put16(directory, 0x0800);
    put16(directory, method);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, crc);
    put32(directory, static_cast<uint32_t>(data.size()));
    put32(directory, size);
    put16(directory, static_cast<uint32_t>(entry.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    // The Unix mode fills the high 16 bits and 0x10 is the DOS directory bit. For a default folder
    // the value is (040755 << 16) | 0x10.
    put32(directory, (mode << 16) | (isFolder ? 0x10u : 0u));
    put32(directory, offset);
    directory += entry.name;
  }
  const auto directoryOffset = static_cast<uint32_t>(out.size());
  out += directory;
  // End of central directory: both disk numbers are 0, the entry count appears twice (this disk
  // and total), then the directory's size and offset, and a zero-length comment.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

std::string md5Hex(const std::string& bytes) {
  Poco::MD5Engine engine;
  engine.update(bytes.data(), bytes.size());
  return Poco::DigestEngine::digestToHex(engine.digest());
}

// Output is fixed per seed and size. The seed is mixed with two odd constants so that seed 0 still
// starts xorshift from a non-zero state. Each 8-byte step emits the state little-endian, and the
// last step writes only as many bytes as remain.
std::string incompressibleBytes(uint64_t size, uint64_t seed) {
  std::string out(size, '\0');
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
  for (uint64_t i = 0; i < size; i += 8) {
    state ^= state << 13;  // xorshift64
    state ^= state >> 7;
    state ^= state << 17;
    for (uint64_t k = 0; k < 8 && i + k < size; ++k) out[i + k] = static_cast<char>((state >> (8 * k)) & 0xFF);
  }
  return out;
}

}  // namespace devservice
