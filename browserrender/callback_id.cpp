/*
 * Forms callback ids as a four-digit number plus the millisecond reading. One mutex-guarded state
 * makes a repeated or earlier reading reuse the last millisecond and advance the number.
 */
#include "callback_id.h"

#include <chrono>
#include <mutex>
#include <random>

namespace browserrender {

namespace {

// 9000 values drawn without bias from 32-bit outputs.
int firstDraw() {
  std::mt19937 engine(5489u);
  for (;;) {
    const uint32_t value = engine();
    // 4294962000 is 9000 × 477218, so redrawing values at or above it leaves every remainder
    // equally likely.
    if (value < 4294962000u) return static_cast<int>(value % 9000u) + 1000;
  }
}

}  // namespace

std::string MakeCallbackIdAt(int64_t nowMs) {
  static const int base = firstDraw();
  static std::mutex mutex;
  static int64_t lastMs = -1;
  static int step = 0;
  std::lock_guard<std::mutex> lock(mutex);
  if (nowMs <= lastMs) {
    nowMs = lastMs;
    ++step;
  } else {
    lastMs = nowMs;
    step = 0;
  }
  // The number wraps within 1000 to 9999: base 9998 with step 3 gives 1000 + (8998 + 3) % 9000 =
  // 1001.
  const int number = 1000 + (base - 1000 + step) % 9000;
  return std::to_string(number) + std::to_string(nowMs);
}

std::string MakeCallbackId() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return MakeCallbackIdAt(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace browserrender
