// Test helper: fdlist FILE [SLEEP_MS] writes its process id and the descriptors it was started with, one
// "<number> <target>" line each, to FILE (whole, by a rename), then sleeps SLEEP_MS and exits with 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Listed before anything else is opened, leaving out the listing's own descriptor.
  std::string listing = "pid " + std::to_string(::getpid()) + "\n";
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return 3;
  const std::string own = std::to_string(::dirfd(folder));
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == own) continue;
    char target[4096] = {};
    const ssize_t length = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    listing += name + " " + (length > 0 ? std::string(target, static_cast<size_t>(length)) : "?") + "\n";
  }
  ::closedir(folder);
  const std::string file = argv[1];
  {
    std::ofstream out(file + ".part");
    out << listing;
  }
  if (std::rename((file + ".part").c_str(), file.c_str()) != 0) return 4;
  const int sleepMs = argc > 2 ? std::atoi(argv[2]) : 0;
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  return 0;
}
