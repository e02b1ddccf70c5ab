#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace cefstandin {

// The engine hands whole frames; a windowless browser's client is told what changed. Both images have the
// same size and 32 bits a pixel. Rows that changed are grouped into runs of neighbouring rows, and each run
// gives one rectangle over the columns that changed in it: every changed pixel is covered, rows that did
// not change are not, and nothing lies outside the frame. Empty when the two are equal.
std::vector<QRect> ChangedRegions(const QImage& previous, const QImage& next);

}  // namespace cefstandin
