#pragma once

#include "roomparts.h"

#include "xabstractproduct.h"
#include "xdtclassroom.h"
#include "xmeidafactory.h"

#include <QStringList>

// The RTC product calls the window makes.
class RecordingProduct : public XAbstractProduct {
 public:
  using XAbstractProduct::XAbstractProduct;
  QStringList calls;

  bool setLogFile(QString path) override { calls << "setLogFile " + path; return true; }
  void enableAudioVolumeIndication(int intervalMs, int smooth) override {
    calls << QString("enableAudioVolumeIndication %1 %2").arg(intervalMs).arg(smooth);
  }
  bool leaveChannel() override { calls << "leaveChannel"; return true; }
  bool leaveSubChannel() override { calls << "leaveSubChannel"; return true; }
  bool enableVideo(bool on) override { calls << QString("enableVideo %1").arg(on); return true; }
  bool enableLocalVideo(bool on) override { calls << QString("enableLocalVideo %1").arg(on); return true; }
  bool muteLocalAudioStream(bool mute) override { calls << QString("muteLocalAudioStream %1").arg(mute); return true; }
  int createDataStream() override { calls << "createDataStream"; return 5; }
  int configureAudio(int value) override { calls << QString("configureAudio %1").arg(value); return 0; }
};

using RecordingFacade = ProductFacade<RecordingProduct>;

// The window with its RTC facade replaced and its notifications recorded.
class RecordingRoom : public XDTClassRoom {
  Q_OBJECT

 public:
  RecordingFacade facade;
  QStringList reached;

  Q_INVOKABLE void notified(int notificationId, int ret, QString value) {
    reached << QString("notified %1").arg(notificationId);
    XDTClassRoom::notified(notificationId, ret, value);
  }

 protected:
  XMeidaFactory* media() const override { return const_cast<RecordingFacade*>(&facade); }
};

// The window with only its RTC facade replaced.
class MediaRecordingRoom : public XDTClassRoom {
 public:
  RecordingFacade facade;

 protected:
  XMeidaFactory* media() const override { return const_cast<RecordingFacade*>(&facade); }
};

// The window over a facade of the test's (made before the window, gone after it).
class FacadeRoom : public XDTClassRoom {
 public:
  explicit FacadeRoom(XMeidaFactory* facade) : facade_(facade) {}

 protected:
  XMeidaFactory* media() const override { return facade_; }

 private:
  XMeidaFactory* facade_;
};
