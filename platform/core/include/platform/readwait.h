#pragma once

// A wait for a socket to become readable that another thread can cut short. A thread that owns a
// connection does all its reads and writes itself (a TLS connection must not be read and written from
// two threads at once); other threads hand it work and wake it.
namespace platform {

class ReadWait {
 public:
  enum class Outcome { Readable, Woken, TimedOut, Failed };

  ReadWait();
  ~ReadWait();
  ReadWait(const ReadWait&) = delete;
  ReadWait& operator=(const ReadWait&) = delete;

  // Ends the current wait, or the next one when none is running. Any thread; never blocks.
  void wake();

  // Waits until fd is readable (also at its end or an error on it), wake() is called, or timeoutMs
  // milliseconds have passed (negative: no limit). A wake is consumed; Woken wins over Readable so
  // that work handed over is seen, and the socket is still readable at the next wait.
  Outcome wait(int fd, int timeoutMs);

 private:
  int eventFd_;
};

}  // namespace platform
