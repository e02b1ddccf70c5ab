// Stands in for a client installer: writes its arguments, one a line, to "<its own path>.args" and ends.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string path = std::string(argv[0]) + ".args";
  const std::string partial = path + ".part";
  FILE* out = std::fopen(partial.c_str(), "w");
  if (!out) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fclose(out);
  return std::rename(partial.c_str(), path.c_str()) == 0 ? 0 : 1;
}
