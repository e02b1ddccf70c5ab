#include "signrequest.h"

#include "netkernel/scsconnection.h"

#include "../../platform/netkernel/src/scsprotocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The network core's check of a configuration, as it makes it, without the rest of the network core.
bool NetKernel::IsUsableScsConfig(const std::string& config, std::string& why) {
  netkernel::ScsEndpoint endpoint;
  return netkernel::readScsEndpoint(config, endpoint, why);
}

// The sign service's replies, read as the library reads them: any bytes, never a crash; a success
// hands over a configuration the long connection can use, a failure carries a code other than 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SignReply reply = readSignReply(std::string(reinterpret_cast<const char*>(data), size));
  std::string why;
  if (reply.success && !NetKernel::IsUsableScsConfig(reply.data, why)) __builtin_trap();
  if (!reply.success && reply.errNo == 0) __builtin_trap();
  return 0;
}
