// Test helper: resourceprobe LIBRARY loads the library by its full path (and nothing else of the
// resource library), calls its three exports and prints what they gave.
#include <Poco/SharedLibrary.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    Poco::SharedLibrary library(argv[1]);
    auto getId = reinterpret_cast<int (*)(const char*)>(library.getSymbol("GetResourceId"));
    auto getVersion = reinterpret_cast<int (*)()>(library.getSymbol("GetVersoncode"));
    auto load = reinterpret_cast<bool (*)(unsigned, int*, void**)>(library.getSymbol("LoadBinaryResource"));
    int size = -7;
    void* data = nullptr;
    const bool found = load(10000, &size, &data);
    std::printf("id=%d version=%d found=%d size=%d\n", getId("resourcepack.bat"), getVersion(), found ? 1 : 0, size);
    return 0;
  } catch (const Poco::Exception& error) {
    std::printf("error=%s\n", error.displayText().c_str());
    return 1;
  }
}
