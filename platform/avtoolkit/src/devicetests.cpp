/*
 * Runs a callback on its own thread at a fixed interval. start first stops any earlier thread,
 * then starts one that waits on the condition variable for one interval each round. A stop request
 * wakes that wait at once. Each tick runs with the mutex released, so stop can take the mutex and
 * set m_stopping while a tick is running. m_running is cleared under the mutex as the thread
 * leaves its loop.
 */
#include "devicetests.h"

#include <chrono>

namespace avtoolkit {

void TickingThread::start(int intervalMs, std::function<bool()> tick) {
  stop();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stopping = false;
  m_running = true;
  m_thread = std::thread([this, intervalMs, tick = std::move(tick)] {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      // The predicate is checked before and after the wait, so a stop made before the thread
      // reached this point still ends it without a tick.
      if (m_wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_stopping; })) break;
      lock.unlock();
      const bool again = tick();
      lock.lock();
      if (!again || m_stopping) break;
    }
    m_running = false;
  });
}

void TickingThread::stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  // The thread may be the caller itself when a receiver stops the test from its own callback.
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id()) {
      m_thread.detach();
    } else {
      m_thread.join();
    }
  }
}

bool TickingThread::running() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_running;
}

}  // namespace avtoolkit
