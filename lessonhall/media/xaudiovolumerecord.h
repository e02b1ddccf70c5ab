#pragma once

#include <QMetaType>
#include <QSharedPointer>
#include <QVector>

// The speakers of one volume indication as the RTC engine reported them. It travels on the event bus as
// a shared pointer ("AudioVolumeIndication"), so an event that nobody receives frees it and one that
// several receive frees it once; receivers read it with args.at(0).value<XAudioVolumeRecordPtr>().
struct XAudioVolumeRecord {
  struct Speaker {
    quint32 uid = 0;  // 0: the local user
    qint32 volume = 0;
  };
  QVector<Speaker> speakers;
  int count = 0;
  int totalVolume = 0;
};

using XAudioVolumeRecordPtr = QSharedPointer<const XAudioVolumeRecord>;
Q_DECLARE_METATYPE(XAudioVolumeRecordPtr)
