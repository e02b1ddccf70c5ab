#pragma once

#include "agorartc/mediaengine.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <libyuv/convert.h>

#include <cstdint>
#include <vector>

// I420 pictures the media tests draw for themselves, held with their planes.
namespace testframes {

struct I420Picture {
  int width = 0;
  int height = 0;
  int yStride = 0;
  int uvStride = 0;
  std::vector<uint8_t> y;
  std::vector<uint8_t> u;
  std::vector<uint8_t> v;

  // The SDK's view of the picture (valid while this lives).
  agora::media::VideoFrame sdkFrame() {
    agora::media::VideoFrame f;
    f.type = 0;
    f.width = width;
    f.height = height;
    f.yStride = yStride;
    f.uStride = uvStride;
    f.vStride = uvStride;
    f.yBuffer = y.data();
    f.uBuffer = u.data();
    f.vBuffer = v.data();
    return f;
  }
};

// The picture of image, with rows padded to the given strides (0: exactly the width).
inline I420Picture fromImage(const QImage& source, int yStride = 0, int uvStride = 0) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  I420Picture p;
  p.width = image.width();
  p.height = image.height();
  p.yStride = yStride ? yStride : p.width;
  p.uvStride = uvStride ? uvStride : (p.width + 1) / 2;
  const int chromaRows = (p.height + 1) / 2;
  p.y.assign(static_cast<size_t>(p.yStride) * p.height, 0);
  p.u.assign(static_cast<size_t>(p.uvStride) * chromaRows, 0);
  p.v.assign(static_cast<size_t>(p.uvStride) * chromaRows, 0);
  libyuv::ARGBToI420(image.constBits(), image.bytesPerLine(), p.y.data(), p.yStride, p.u.data(), p.uvStride,
                     p.v.data(), p.uvStride, p.width, p.height);
  return p;
}

// Colours that survive the trip through I420 and back (within a few steps).
inline QColor bandColour() { return QColor(200, 40, 40); }
inline QColor topColour() { return QColor(40, 180, 60); }
inline QColor leftColour() { return QColor(40, 60, 200); }
inline QColor rightColour() { return QColor(230, 210, 40); }

// Four colours that tell a crop apart: the leftmost eighth of the columns in the band colour, the top
// eighth of the rows (right of that) in the top colour, and the rest split at the middle column into the
// left and right colours.
inline QImage fourColourImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter painter(&image);
  const int band = width / 8;
  const int top = height / 8;
  painter.fillRect(0, 0, band, height, bandColour());
  painter.fillRect(band, 0, width - band, top, topColour());
  painter.fillRect(band, top, width / 2 - band, height - top, leftColour());
  painter.fillRect(width / 2, top, width - width / 2, height - top, rightColour());
  return image;
}

}  // namespace testframes
