// Test helper: fdlist FILE [SLEEP_MS] writes its process id and the descriptors it was started with to
// FILE (whole, by a rename), then sleeps SLEEP_MS and exits with 0. With LUM_FDLIST_FOLDER set it stands
// in for another program: it writes its id, its arguments and its descriptors to "<pid>.txt" in that
// folder and exits with 0 (lumtest::ListingProgram).
#include "descriptorlisting.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  // Listed before anything else is opened.
  const std::string descriptors = lumtest::ownDescriptors();
  std::string listing = "pid " + std::to_string(::getpid()) + "\n";
  const char* folder = std::getenv("LUM_FDLIST_FOLDER");
  std::string file;
  int sleepMs = 0;
  if (folder && *folder) {
    file = std::string(folder) + "/" + std::to_string(::getpid()) + ".txt";
    for (int i = 1; i < argc; ++i) listing += std::string("arg ") + argv[i] + "\n";
  } else if (argc > 1) {
    file = argv[1];
    sleepMs = argc > 2 ? std::atoi(argv[2]) : 0;
  } else {
    return 2;
  }
  listing += descriptors;
  {
    std::ofstream out(file + ".part");
    out << listing;
  }
  if (std::rename((file + ".part").c_str(), file.c_str()) != 0) return 4;
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  return 0;
}
