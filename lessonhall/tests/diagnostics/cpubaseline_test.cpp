// The process's CPU usage: its baseline is shared by every caller in the process, so the first call of
// the process (and only it) answers 0. A program of its own, since any other case's report would make
// the first call.
#include "getsysinfo.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

void burnCpu(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  volatile double sink = 0;
  while (std::chrono::steady_clock::now() < end) sink = sink + 1.0;
}

TEST(GetSysInfo, ProcessCpuUsageStartsAtZeroAndMeasuresTheInterval) {
  GetSysInfo info;
  EXPECT_EQ(info.processCpuUsage(), 0.0);
  burnCpu(200);
  double usage = GetSysInfo().processCpuUsage();
  EXPECT_GT(usage, 0.0);
  EXPECT_LE(usage, 100.0 + 1e-9);
}

}  // namespace
