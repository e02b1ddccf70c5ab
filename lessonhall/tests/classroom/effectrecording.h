/*
 * Stands in for the RTC product's sound-effect calls. Each override appends one formatted line to
 * `calls`, and a `ProductFacade` of this type hands the instance to the test, which compares the
 * list and sets what `playEffect` answers.
 */
#pragma once

#include "roomparts.h"

#include "xabstractproduct.h"
#include "xmeidafactory.h"

#include <QStringList>

// The RTC product's sound-effect calls, one line each ("playEffect <id> <path> <loops> <pitch> <pan> <gain>
// <publish>").
class EffectProduct : public XAbstractProduct {
 public:
  using XAbstractProduct::XAbstractProduct;
  QStringList calls;

  int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                 bool publish) override {
    // `pitch` and `pan` go through `arg(double)` in its default format, so 1.0 prints as "1".
    // `publish` is promoted to int and prints 1 or 0.
    calls << QString("playEffect %1 %2 %3 %4 %5 %6 %7")
                 .arg(soundId)
                 .arg(QString::fromUtf8(filePath))
                 .arg(loopCount)
                 .arg(pitch)
                 .arg(pan)
                 .arg(gain)
                 .arg(publish);
    // Only `playEffect` answers a value the test chooses through `playResult`. Every other call
    // here returns 0.
    return playResult;
  }
  int stopEffect(int soundId) override { calls << QString("stopEffect %1").arg(soundId); return 0; }
  int pauseEffect(int soundId) override { calls << QString("pauseEffect %1").arg(soundId); return 0; }
  int resumeEffect(int soundId) override { calls << QString("resumeEffect %1").arg(soundId); return 0; }
  int stopAllEffects() override { calls << "stopAllEffects"; return 0; }
  int pauseAllEffects() override { calls << "pauseAllEffects"; return 0; }
  int resumeAllEffects() override { calls << "resumeAllEffects"; return 0; }

  int playResult = 0;
};

using EffectFacade = ProductFacade<EffectProduct>;
