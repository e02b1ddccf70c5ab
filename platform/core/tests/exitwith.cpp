// Test helper: exitwith CODE [SLEEP_MS [FILE]] sleeps, writes its arguments and environment marker to
// FILE when given, and exits with CODE.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  int code = argc > 1 ? std::atoi(argv[1]) : 0;
  int sleepMs = argc > 2 ? std::atoi(argv[2]) : 0;
  if (argc > 3) {
    std::ofstream out(argv[3]);
    char cwd[4096] = {};
    out << "cwd=" << (::getcwd(cwd, sizeof cwd) ? cwd : "") << "\n";
    const char* marker = std::getenv("LUM_MARKER");
    out << "marker=" << (marker ? marker : "") << "\n";
    for (int i = 4; i < argc; ++i) out << "arg=" << argv[i] << "\n";
  }
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  return code;
}
