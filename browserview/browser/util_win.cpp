#include "browser/util_win.h"

#include <cmath>

namespace client {

int ScaleToLogical(int value, float scale) {
  if (!(scale > 0.0f)) return value;
  return static_cast<int>(std::floor(value / scale));
}

}  // namespace client
