#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The bytes a sender writes to a window found by title (platform/titledwindow.h).
namespace platform {

// One request on a window's socket: kind (u32), dwData (u64), byte count (u32), then the bytes; all
// little-endian. The answer is one signed 64-bit value.
struct TitledWindowRequest {
  enum Kind : std::uint32_t { CopyData = 1, Restore = 2 };
  std::uint32_t kind = CopyData;
  std::uint64_t dwData = 0;
  QByteArray bytes;
};

constexpr std::size_t kTitledWindowHeaderSize = 16;
// Larger messages are refused: nothing sent between the programs comes near it.
constexpr std::uint32_t kTitledWindowMaxBytes = 16u * 1024u * 1024u;

enum class FrameRead { Incomplete, Complete, Malformed };

// Reads one request from the front of data. Complete sets consumed to its length; Malformed means the
// peer does not speak this protocol (unknown kind, too large) and the connection is dropped.
FrameRead readTitledWindowRequest(const char* data, std::size_t size, TitledWindowRequest& out,
                                  std::size_t& consumed);
QByteArray writeTitledWindowRequest(const TitledWindowRequest& request);

constexpr std::size_t kTitledWindowAnswerSize = 8;
QByteArray writeTitledWindowAnswer(std::int64_t answer);
// Reads kTitledWindowAnswerSize bytes.
std::int64_t readTitledWindowAnswer(const char* data);

}  // namespace platform
