#pragma once

#include <QtGlobal>

#include <functional>

// Whether a microphone volume value goes on to the courseware page: only while the page watches, and at
// most one per interval, the first one interval after the watch (or the last value) started the clock.
class MicrophoneVolumeWatch {
 public:
  using Clock = std::function<qint64()>;  // milliseconds, never going back

  // The monotonic clock of the machine.
  MicrophoneVolumeWatch();
  explicit MicrophoneVolumeWatch(Clock clock) : m_clock(std::move(clock)) {}

  void setClock(Clock clock) { m_clock = std::move(clock); }
  void setWatching(bool on) { m_watching = on; }
  bool isWatching() const { return m_watching; }
  void setInterval(int ms) { m_interval = ms; }
  int interval() const { return m_interval; }
  // Starts the interval anew.
  void restart() { m_started = m_clock(); }

  // True when the value goes to the page; the interval then starts anew.
  bool letThrough();

 private:
  Clock m_clock;
  bool m_watching = false;
  int m_interval = 1000;
  qint64 m_started = 0;
};
