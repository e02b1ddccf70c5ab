/*
 * Finds where a 32-bit frame differs from the previous one. Each run of consecutive changed rows
 * becomes one rectangle, spanning the run's leftmost to rightmost changed pixel. A change of size
 * or depth reports the whole new frame, or nothing if it is null.
 */
#include "cefengine/framediff.h"

#include <algorithm>
#include <cstring>

namespace cefstandin {

std::vector<QRect> ChangedRegions(const QImage& previous, const QImage& next) {
  std::vector<QRect> regions;
  if (previous.size() != next.size() || previous.depth() != 32 || next.depth() != 32) {
    if (!next.isNull()) regions.push_back(next.rect());
    return regions;
  }
  const int width = next.width();
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  int runTop = -1;
  int runLeft = width;
  int runRight = -1;
  auto closeRun = [&](int endRow) {
    if (runTop < 0) return;
    // For example, rows 2 and 3 changed at columns 5–7 and 4–9 give QRect(4, 2, 6, 2).
    regions.emplace_back(runLeft, runTop, runRight - runLeft + 1, endRow - runTop);
    runTop = -1;
    runLeft = width;
    runRight = -1;
  };
  for (int y = 0; y < next.height(); ++y) {
    const auto* before = reinterpret_cast<const quint32*>(previous.constScanLine(y));
    const auto* after = reinterpret_cast<const quint32*>(next.constScanLine(y));
    if (std::memcmp(before, after, rowBytes) == 0) {
      closeRun(y);
      continue;
    }
    // The row is known to differ, so both scans stop inside it.
    int left = 0;
    while (before[left] == after[left]) ++left;
    int right = width - 1;
    while (before[right] == after[right]) --right;
    if (runTop < 0) runTop = y;
    runLeft = std::min(runLeft, left);
    runRight = std::max(runRight, right);
  }
  closeRun(next.height());
  return regions;
}

}  // namespace cefstandin
