/*
 * Encodes and decodes the little-endian frames that the titled-window socket carries. A request is
 * a 4-byte kind, an 8-byte dwData and a 4-byte payload length, followed by the payload. An answer
 * is one signed 64-bit value sent as 8 bytes.
 */
#include "platform/titledwindowframe.h"

namespace platform {

namespace {

template <typename T>
T readLittle(const char* data) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value |= static_cast<T>(static_cast<unsigned char>(data[i])) << (8 * i);
  return value;
}

template <typename T>
void appendLittle(QByteArray& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

FrameRead readTitledWindowRequest(const char* data, std::size_t size, TitledWindowRequest& out,
                                  std::size_t& consumed) {
  consumed = 0;
  // The kind and the length are checked before any payload is awaited, so a bad header is rejected
  // at once instead of waiting for bytes that may never come.
  if (size < kTitledWindowHeaderSize) return FrameRead::Incomplete;
  const auto kind = readLittle<std::uint32_t>(data);
  const auto length = readLittle<std::uint32_t>(data + 12);
  if ((kind != TitledWindowRequest::CopyData && kind != TitledWindowRequest::Restore) ||
      length > kTitledWindowMaxBytes)
    return FrameRead::Malformed;
  // The subtraction cannot wrap, because size is at least the header size at this point.
  if (size - kTitledWindowHeaderSize < length) return FrameRead::Incomplete;
  out.kind = kind;
  out.dwData = readLittle<std::uint64_t>(data + 4);
  out.bytes = QByteArray(data + kTitledWindowHeaderSize, static_cast<int>(length));
  // For example, the 16 header bytes the writer emits plus a 5-byte payload give consumed = 21.
  consumed = kTitledWindowHeaderSize + length;
  return FrameRead::Complete;
}

QByteArray writeTitledWindowRequest(const TitledWindowRequest& request) {
  QByteArray out;
  out.reserve(static_cast<int>(kTitledWindowHeaderSize) + request.bytes.size());
  appendLittle<std::uint32_t>(out, request.kind);
  appendLittle<std::uint64_t>(out, request.dwData);
  appendLittle<std::uint32_t>(out, static_cast<std::uint32_t>(request.bytes.size()));
  out.append(request.bytes);
  return out;
}

QByteArray writeTitledWindowAnswer(std::int64_t answer) {
  QByteArray out;
  appendLittle<std::uint64_t>(out, static_cast<std::uint64_t>(answer));
  return out;
}

std::int64_t readTitledWindowAnswer(const char* data) {
  return static_cast<std::int64_t>(readLittle<std::uint64_t>(data));
}

}  // namespace platform
