#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

// The records the ZEGO callbacks hand to the bus ("AudioVolumeLevel", "sigRecordAudioFrame"): each event
// carries one shared pointer in its QVariant, so a record is freed once, by whoever holds it last, however
// many subscribers the event has (none included).

struct XZegoSoundLevel {
  QString streamId;
  float level = 0;  // the SDK's sound level times 4.0
};
using XZegoSoundLevelList = QList<XZegoSoundLevel>;
using XZegoSoundLevelsPtr = QSharedPointer<XZegoSoundLevelList>;

struct XZegoAudioFrame {
  int samples = 0;     // byte length / 2
  int bitDepth = 0;
  int channels = 0;
  int sampleRate = 0;
  QByteArray pcm;      // a copy of the callback's bytes
};
using XZegoAudioFramePtr = QSharedPointer<XZegoAudioFrame>;

Q_DECLARE_METATYPE(XZegoSoundLevelsPtr)
Q_DECLARE_METATYPE(XZegoAudioFramePtr)
