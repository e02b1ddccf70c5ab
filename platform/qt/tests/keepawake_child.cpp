// The caller side of the keep-awake tests: a process of its own, so that its session bus is the one
// DBUS_SESSION_BUS_ADDRESS names when it starts. Each argument is one call: "on" the classroom's
// keep-awake flags, "off" its fallback flags, anything else the flags in hexadecimal. Prints one line
// "<flags> <result>" per call, both in hexadecimal.
#include "platform/keepawake.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  using namespace platform;
  for (int i = 1; i < argc; ++i) {
    unsigned flags = 0;
    if (std::strcmp(argv[i], "on") == 0) {
      flags = kEsContinuous | kEsAwayModeRequired | kEsDisplayRequired | kEsSystemRequired;
    } else if (std::strcmp(argv[i], "off") == 0) {
      flags = kEsContinuous | kEsSystemRequired;
    } else {
      flags = static_cast<unsigned>(std::strtoul(argv[i], nullptr, 16));
    }
    std::printf("%x %x\n", flags, setThreadExecutionState(flags));
    std::fflush(stdout);
  }
  return 0;
}
