// Test helper for the named objects, run as a real second process:
//   hold-mapping NAME READY   makes or opens mapping NAME (64 bytes), writes 'X' at offset 10, writes
//                             READY and waits until it is killed
//   leave-mapping NAME        opens mapping NAME, writes 'X' at offset 10 and ends without closing it
//   hold-mutex NAME READY     takes mutex NAME, writes READY and waits until it is killed
//   set-event NAME            opens event NAME and sets it
//   wait-event NAME MS        waits at most MS for event NAME: exit 0 signalled, 1 timed out, 2 failed
//   write-held PATH READY     opens the file PATH for appending as a program writes its log, holds it,
//                             writes a line, writes READY and waits until it is killed
#include "platform/heldfiles.h"
#include "platform/namedobjects.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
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
  if (command == "write-held") {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 3;
    static std::unique_ptr<platform::LockFile> hold = platform::holdWrittenFile(fd, 1000);
    if (!hold || !hold->held()) return 3;
    const std::string line = "INFO   written while held\r\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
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
