// Log lines of any bytes through the secret masking: it reads escaped JSON at any depth, also in strings
// cut short before they close (secret-named arrays and objects included), URLs (cut before their '@'
// too), name=value pairs (quoted values included, zero bytes before them) and header lines, and must stay
// inside its input whatever it is handed.
#include "platform/secretmask.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string masked = platform::maskSecretsInText(text);
  platform::maskSecretsInText(masked);
  return 0;
}
