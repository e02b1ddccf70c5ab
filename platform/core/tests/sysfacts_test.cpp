/*
 * Checks that the platform's system queries give plausible values. Memory figures must stay within
 * their totals and the load between 0 and 100. There must be a processor count, an architecture
 * and a kernel release, and CPU time must not run backwards. Free space is found for an existing
 * folder, but a missing or empty path fails.
 */
#include "platform/sysfacts.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(SystemFacts, MemoryStatusIsConsistent) {
  MemoryStatus status;
  ASSERT_TRUE(memoryStatus(status));
  EXPECT_GT(status.totalPhysical, 0u);
  EXPECT_LE(status.availablePhysical, status.totalPhysical);
  EXPECT_GE(status.loadPercent, 0);
  EXPECT_LE(status.loadPercent, 100);
  EXPECT_LE(status.availableVirtual, status.totalVirtual);
}

TEST(SystemFacts, ProcessorAndSystemNames) {
  ProcessorInfo info = processorInfo();
  EXPECT_GE(info.count, 1);
  EXPECT_FALSE(info.architecture.empty());
  EXPECT_FALSE(kernelRelease().empty());
}

TEST(SystemFacts, CpuTimesGrow) {
  CpuTimes first, second;
  ASSERT_TRUE(systemCpuTimes(first));
  // volatile keeps the loop from being removed, so some CPU time passes between the two samples.
  volatile double sink = 0;
  for (int i = 0; i < 5000000; ++i) sink = sink + i * 0.5;
  ASSERT_TRUE(systemCpuTimes(second));
  EXPECT_GE(second.total, first.total);
  EXPECT_LE(first.idle, first.total);
  EXPECT_GT(processCpuTime100ns(), 0u);
}

TEST(SystemFacts, FreeDiskSpace) {
  uint64_t bytes = 0;
  EXPECT_TRUE(freeDiskBytes(lumtest::tempHome(), bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_FALSE(freeDiskBytes("/no/such/folder", bytes));
  EXPECT_FALSE(freeDiskBytes("", bytes));
}

}  // namespace
