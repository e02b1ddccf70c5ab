// Test helper for the named objects, run as a real second process:
//   hold-mapping NAME READY   makes or opens mapping NAME (64 bytes), writes 'X' at offset 10, writes
//                             READY and waits until it is killed
//   leave-mapping NAME        opens mapping NAME, writes 'X' at offset 10 and ends without closing it
//   hold-mutex NAME READY     takes mutex NAME, writes READY and waits until it is killed
//   set-event NAME            opens event NAME and sets it
//   wait-event NAME MS        waits at most MS for event NAME: exit 0 signalled, 1 timed out, 2 failed
#include "platform/namedobjects.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void ready(const std::string& file) { std::ofstream(file) << "ready"; }

[[noreturn]] void waitToBeKilled() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const std::string command = argv[1];
  const std::string name = argv[2];
  if (command == "hold-mapping" || command == "leave-mapping") {
    static platform::SharedMemory memory;
    if (!memory.open(name, 64)) return 3;
    static_cast<char*>(memory.data())[10] = 'X';
    if (command == "leave-mapping") ::_exit(0);  // as a crash would: nothing closed
    if (argc > 3) ready(argv[3]);
    waitToBeKilled();
  }
  if (command == "hold-mutex") {
    static platform::NamedMutex mutex(name);
    if (!mutex.lock()) return 3;
    if (argc > 3) ready(argv[3]);
    waitToBeKilled();
  }
  if (command == "set-event") {
    platform::NamedEvent event;
    if (!event.open(name)) return 3;
    return event.set() ? 0 : 2;
  }
  if (command == "wait-event") {
    platform::NamedEvent event;
    if (!event.open(name)) return 3;
    switch (event.wait(argc > 3 ? std::atoi(argv[3]) : -1)) {
      case platform::NamedEvent::WaitResult::Signalled: return 0;
      case platform::NamedEvent::WaitResult::TimedOut: return 1;
      default: return 2;
    }
  }
  return 64;
}
