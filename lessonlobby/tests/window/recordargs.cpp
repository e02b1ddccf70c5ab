// Stands in for a client installer: writes the descriptors it was started with to "<its own path>.fds",
// then its arguments, one a line, to "<its own path>.args", and ends.
#include "descriptorlisting.h"

#include <cstdio>
#include <string>

namespace {

// Writes text to path whole, through a rename.
bool writeWhole(const std::string& path, const std::string& text) {
  const std::string partial = path + ".part";
  FILE* out = std::fopen(partial.c_str(), "w");
  if (!out) return false;
  std::fputs(text.c_str(), out);
  std::fclose(out);
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string descriptors = lumtest::ownDescriptors();
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += std::string(argv[i]) + "\n";
  const std::string self = argv[0];
  return writeWhole(self + ".fds", descriptors) && writeWhole(self + ".args", arguments) ? 0 : 1;
}
