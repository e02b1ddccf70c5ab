#include "speechreply.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The recognition service's replies, read as the library reads them: any bytes are a reply or a Poco
// exception (reported as a failed recording), never a crash or another exception.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const SpeechReply reply = readSpeechReply(std::string(reinterpret_cast<const char*>(data), size));
    if (!reply.hasStatus && !reply.status.empty()) __builtin_trap();
  } catch (const Poco::Exception&) {
  }
  return 0;
}
