// Fuzz target of the request frames a window found by title reads from its socket: any bytes must be read
// without leaving them, and every complete request must write back to the same bytes.
#include "platform/titledwindowframe.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  std::size_t offset = 0;
  while (offset < size) {
    platform::TitledWindowRequest request;
    std::size_t consumed = 0;
    const auto read = platform::readTitledWindowRequest(bytes + offset, size - offset, request, consumed);
    if (read != platform::FrameRead::Complete) break;
    if (consumed == 0 || consumed > size - offset) __builtin_trap();
    const QByteArray again = platform::writeTitledWindowRequest(request);
    if (static_cast<std::size_t>(again.size()) != consumed || std::memcmp(again.constData(), bytes + offset, consumed) != 0)
      __builtin_trap();
    offset += consumed;
  }
  return 0;
}
