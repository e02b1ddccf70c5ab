/*
 * Provides the default monotonic clock and the volume gate that reads it.
 */
#include "volumewatch.h"

#include <QElapsedTimer>

namespace {

qint64 monotonicMs() {
  // Started on the first call, so every watch shares one origin.
  static QElapsedTimer origin = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return origin.elapsed();
}

}  // namespace

MicrophoneVolumeWatch::MicrophoneVolumeWatch() : m_clock(monotonicMs) {}

// A watch that is off, or whose interval has not yet passed since the last restart, refuses the
// value and leaves the clock alone.
bool MicrophoneVolumeWatch::letThrough() {
  if (!m_watching || m_clock() - m_started < m_interval) return false;
  restart();
  return true;
}
