// A second process for the tracking tests:
//   secondary NAME FOLDER COUNT   logs COUNT events and one too large for the channel as a secondary
//                                 logger of channel NAME, asks for a flush and stops: exit 0, or 10 +
//                                 dotLogInit's result
//   main-hold NAME FOLDER READY   runs the main logger of channel NAME, writes READY and waits until it
//                                 is killed
//   exit-pending NAME FOLDER COUNT  runs the main logger, logs COUNT events and returns from main
//                                 without stopping the logger
#include "dotlog.h"
#include "sysutil.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

DotLogInitParams paramsFor(const std::string& name, const std::string& folder, int flags) {
  DotLogInitParams params;
  params.name = sysutil::utf8ToWide(name);
  params.uploaderArg = sysutil::utf8ToWide(folder);
  params.flags = flags;
  params.batchSize = 50;
  params.uploadPeriodMs = 3600000;
  return params;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 64;
  const std::string command = argv[1];
  const std::string name = argv[2];
  const std::string folder = argv[3];
  if (command == "secondary" || command == "exit-pending") {
    const int count = std::atoi(argv[4]);
    int started = dotLogInit(paramsFor(name, folder, command == "secondary" ? 0 : 1));
    if (started != kDotLogStarted) return 10 + started;
    for (int i = 0; i < count; ++i) dotLogEvent("childEvent", {{"i", std::to_string(i)}});
    if (command == "exit-pending") return 0;
    dotLogEvent("tooLarge", {{"pad", std::string(20000, 'x')}});
    dotLogRunUploader(false, kDotLogInfinite);
    dotLogUninit();
    return 0;
  }
  if (command == "main-hold") {
    int started = dotLogInit(paramsFor(name, folder, 1));
    if (started != kDotLogStarted) return 10 + started;
    std::ofstream(argv[4]) << "ready";
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return 64;
}
