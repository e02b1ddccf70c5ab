// The device catalogue file (named by "AVTOOLKIT_DEVICES") under libFuzzer: any bytes give a catalogue
// without reading outside them, with the volume and the microphone level in their ranges.
#include "devicescatalog.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const avtoolkit::DeviceCatalog catalog = avtoolkit::deviceCatalogFromJson(text);
  if (catalog.volume < 0 || catalog.volume > 100) __builtin_trap();
  if (catalog.micLevel < -1 || catalog.micLevel > 100) __builtin_trap();
  return 0;
}
