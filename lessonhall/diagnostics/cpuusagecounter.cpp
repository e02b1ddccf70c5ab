#include "cpuusagecounter.h"

bool CpuUsageCounter::open() {
  platform::CpuTimes probe;
  m_hasPrevious = false;
  m_open = platform::systemCpuTimes(probe);
  return m_open;
}

double CpuUsageCounter::sample() {
  if (!m_open) return 0.0;
  platform::CpuTimes now;
  const bool read = platform::systemCpuTimes(now);
  // A rate needs two collections over a non-empty interval; until then the value cannot be formed.
  if (!read || !m_hasPrevious || now.total <= m_previous.total) {
    if (read && !m_hasPrevious) {
      m_previous = now;
      m_hasPrevious = true;
    }
    lastValue = -1;
    return -1.0;
  }
  const long idlePercent = static_cast<long>((now.idle - m_previous.idle) * 100 / (now.total - m_previous.total));
  m_previous = now;
  lastValue = static_cast<int>(100 - idlePercent);
  return lastValue;
}

void CpuUsageCounter::close() {
  m_open = false;
  m_hasPrevious = false;
}
