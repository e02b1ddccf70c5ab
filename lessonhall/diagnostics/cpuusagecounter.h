#pragma once

#include "platform/sysfacts.h"

// Whole-system CPU load between two samples. Closed until open(); the first sample after opening has no
// interval to measure yet and reads -1.
struct CpuUsageCounter {
  int lastValue = 0;

  bool open();
  double sample();
  void close();
  bool isOpen() const { return m_open; }

 private:
  bool m_open = false;
  bool m_hasPrevious = false;
  platform::CpuTimes m_previous;
};
