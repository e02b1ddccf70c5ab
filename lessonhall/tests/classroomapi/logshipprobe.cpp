// Stands in for LogShipService: writes the arguments, the cookie variable and the descriptors it was
// started with, as JSON, to the file named by LUM_LOGSHIP_PROBE_RECORD (whole or not at all), then ends
// with LogShipService's own answer to a wrong number of arguments.
#include "descriptorlisting.h"
#include "platform/jsonstring.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
  const auto descriptors = lumtest::parseDescriptorListing(lumtest::ownDescriptors()).descriptors;
  const char* record = std::getenv("LUM_LOGSHIP_PROBE_RECORD");
  if (!record) return 2;
  std::string text = "{\"arguments\":[";
  for (int i = 1; i < argc; ++i) text += (i > 1 ? "," : "") + platform::jsonString(argv[i]);
  const char* cookie = std::getenv("LOGSHIP_LUMUSS");
  text += "],\"cookie\":" + (cookie ? platform::jsonString(cookie) : std::string("null")) + ",\"descriptors\":{";
  const char* separator = "";
  for (const auto& [number, target] : descriptors) {
    text += separator + platform::jsonString(std::to_string(number)) + ":" + platform::jsonString(target);
    separator = ",";
  }
  text += "}}";

  const std::string partial = std::string(record) + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) return 3;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), record) != 0) return 3;
  return argc == 6 ? 0 : 255;
}
