#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The simulated cameras this plugin offers: none unless "LUM_RTC_DEVICES"="simulated", then the RTC
// stand-ins' two cameras, in their order, each with its pattern variant.
namespace simcamera {

struct Camera {
  QByteArray id;
  QString description;
  int patternVariant = 0;
};

QList<Camera> offeredCameras();

}  // namespace simcamera
