#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace avtoolkit {

// A thread that calls tick every interval until it is stopped, or until tick returns false. stop() waits
// for the thread; the ticks never overlap with a later start.
class TickingThread {
 public:
  ~TickingThread() { stop(); }

  void start(int intervalMs, std::function<bool()> tick);
  void stop();
  bool running();

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  bool m_running = false;
  std::thread m_thread;
};

}  // namespace avtoolkit
