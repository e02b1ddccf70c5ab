// The long connection's texts from outside under libFuzzer: the server's frames and the configuration
// the sign service hands out. Reading never throws, and what it gives back keeps to what it promises.
#include "scsprotocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const netkernel::ScsServerFrame frame = netkernel::readScsServerFrame(text);
  if (frame.type == netkernel::ScsServerFrame::Type::Push && (frame.data.empty() || frame.data.front() != '[')) {
    __builtin_trap();
  }

  netkernel::ScsEndpoint endpoint;
  std::string why;
  if (netkernel::readScsEndpoint(text, endpoint, why)) {
    if (endpoint.host.empty() || endpoint.port < 1 || endpoint.port > 65535) __builtin_trap();
    if (endpoint.path.empty() || endpoint.path.front() != '/') __builtin_trap();
    if (endpoint.path.find_first_of(" \t\r\n") != std::string::npos) __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();
  }
  return 0;
}
