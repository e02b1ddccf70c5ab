#pragma once

#include <QString>

// Common functions of both programs.
namespace ComFunction {

// Design sizes (1366 x 728) turned into sizes on the default screen's available area; not rounded.
double scaledWidth(int value);
double scaledHeight(int value);

}  // namespace ComFunction
