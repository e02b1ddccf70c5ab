// Test library for programs that run a library's export: EntryPoint writes what it received to the
// file named by ENTRYPROBE_REPORT ("cmdline=", then "arg=" for each argument of its process, then
// "cwd="), its process's id and open descriptors to the file named by ENTRYPROBE_DESCRIPTORS
// (descriptorlisting.h), and returns ENTRYPROBE_RESULT (0 when unset). FirstEntry and SecondEntry return
// 11 and 22.
#include "descriptorlisting.h"
#include "platform/textconv.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string processArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    lines += "arg=" + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int EntryPoint(void*, void*, const wchar_t* commandLine, int) {
  if (const char* path = std::getenv("ENTRYPROBE_DESCRIPTORS")) {
    const std::string descriptors = "pid " + std::to_string(::getpid()) + "\n" + lumtest::ownDescriptors();
    const std::string partial = std::string(path) + ".part";
    std::ofstream(partial, std::ios::binary) << descriptors;
    std::rename(partial.c_str(), path);
  }
  if (const char* report = std::getenv("ENTRYPROBE_REPORT")) {
    std::ofstream out(report, std::ios::binary);
    char cwd[4096] = {};
    out << "cmdline=" << platform::wideToUtf8(commandLine ? commandLine : L"") << "\n"
        << processArguments() << "cwd=" << (::getcwd(cwd, sizeof cwd) ? cwd : "") << "\n";
  }
  const char* result = std::getenv("ENTRYPROBE_RESULT");
  return result ? std::atoi(result) : 0;
}

extern "C" __attribute__((visibility("default"))) int FirstEntry(void*, void*, const wchar_t*, int) { return 11; }

extern "C" __attribute__((visibility("default"))) int SecondEntry(void*, void*, const wchar_t*, int) { return 22; }
