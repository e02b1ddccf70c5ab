#pragma once

namespace client {

// Logical pixels of a device length: value / scale, rounded down.
int ScaleToLogical(int value, float scale);

}  // namespace client
