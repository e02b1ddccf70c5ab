/*
 * Test doubles for the tile-manager tests. ForwardingRecorder is the facade's product: it writes
 * most operations into calls as text and passes each one to a real product when there is one.
 * ManagerFacade is an XMeidaFactory whose makeProduct wraps the real product of the SDK type in a
 * new recorder. SDK type 0 still creates through type 1 but gets no real product, so the recorder
 * answers alone with fixed values.
 */
#pragma once

#include "xabstractproduct.h"
#include "xmeidafactory.h"

#include <QStringList>

// Records the operations the tile manager and its tiles make on the media facade and hands each to the
// real product of the SDK type (none for type 0), so the relay sees the same joins.
class ForwardingRecorder : public XAbstractProduct {
 public:
  // real may be null; then bool operations answer true, most int operations 1, and
  // playRemoteStream 0.
  ForwardingRecorder(QObject* parent, XAbstractProduct* real) : XAbstractProduct(parent), real_(real) {}

  QStringList calls;
  // The calls of the channel work only (joins, leaves, profiles, mutes of the own stream).
  QStringList channelCalls() const {
    // Keeps only the entries whose prefix is a channel operation. Previews, publishing and remote
    // mutes are dropped.
    QStringList out;
    for (const QString& c : calls) {
      if (c.startsWith("join") || c.startsWith("leave") || c.startsWith("setVideoProfile") ||
          c.startsWith("muteLocalAudioStream") || c.startsWith("enableDualStreamMode") ||
          c.startsWith("configureAfterJoin"))
        out << c;
    }
    return out;
  }

  // init, release, configureBeforeJoin, enableVideo and enableAudioVolumeIndication are forwarded
  // but never recorded.
  void init(QString appId, QString token) override {
    if (real_) real_->init(appId, token);
  }
  void release() override {
    if (real_) real_->release();
  }
  void configureBeforeJoin(int v) override {
    if (real_) real_->configureBeforeJoin(v);
  }
  void configureAfterJoin(int v) override {
    calls << QString("configureAfterJoin %1").arg(v);
    if (real_) real_->configureAfterJoin(v);
  }
  void startPreview(int view) override {
    calls << QString("startPreview %1").arg(view);
    if (real_) real_->startPreview(view);
  }
  void stopPreview(int view) override {
    calls << QString("stopPreview %1").arg(view);
    if (real_) real_->stopPreview(view);
  }
  bool startPublishing(int view, qint64 uid) override {
    calls << QString("startPublishing %1 %2").arg(view).arg(uid);
    // Without a real product every join, leave and mute reports success.
    return real_ ? real_->startPublishing(view, uid) : true;
  }
  bool joinChannel(const QString& channel, uint uid, const QString& token) override {
    calls << QString("joinChannel %1 %2 %3").arg(channel).arg(uid).arg(token);
    return real_ ? real_->joinChannel(channel, uid, token) : true;
  }
  bool joinSubChannel(const QString& channel, uint uid, const QString& token) override {
    calls << QString("joinSubChannel %1 %2 %3").arg(channel).arg(uid).arg(token);
    return real_ ? real_->joinSubChannel(channel, uid, token) : true;
  }
  bool leaveChannel() override {
    calls << "leaveChannel";
    return real_ ? real_->leaveChannel() : true;
  }
  bool leaveSubChannel() override {
    calls << "leaveSubChannel";
    return real_ ? real_->leaveSubChannel() : true;
  }
  bool enableVideo(bool on) override { return real_ ? real_->enableVideo(on) : true; }
  bool muteLocalAudioStream(bool mute) override {
    calls << QString("muteLocalAudioStream %1").arg(mute);
    return real_ ? real_->muteLocalAudioStream(mute) : true;
  }
  bool muteAllRemoteVideoStreams(bool mute) override {
    calls << QString("muteAllRemoteVideoStreams %1").arg(mute);
    return real_ ? real_->muteAllRemoteVideoStreams(mute) : true;
  }
  bool muteRemoteAudioStream(uint uid, bool mute) override {
    calls << QString("muteRemoteAudioStream %1 %2").arg(uid).arg(mute);
    return real_ ? real_->muteRemoteAudioStream(uid, mute) : true;
  }
  bool muteRemoteVideoStream(uint uid, bool mute) override {
    calls << QString("muteRemoteVideoStream %1 %2").arg(uid).arg(mute);
    return real_ ? real_->muteRemoteVideoStream(uid, mute) : true;
  }
  int enableDualStreamMode(bool on) override {
    calls << QString("enableDualStreamMode %1").arg(on);
    // 1 without a real product, as for setVideoProfile and setRemoteVideoStreamType.
    return real_ ? real_->enableDualStreamMode(on) : 1;
  }
  int setVideoProfile(const int& profile) override {
    calls << QString("setVideoProfile %1").arg(profile);
    return real_ ? real_->setVideoProfile(profile) : 1;
  }
  int playRemoteStream(qint64 uid, int view, int renderMode, int reserved) override {
    calls << QString("playRemoteStream %1 %2 %3 %4").arg(uid).arg(view).arg(renderMode).arg(reserved);
    // The only int operation answering 0 without a real product.
    return real_ ? real_->playRemoteStream(uid, view, renderMode, reserved) : 0;
  }
  int setRemoteVideoStreamType(uint uid, int type) override {
    calls << QString("setRemoteVideoStreamType %1 %2").arg(uid).arg(type);
    return real_ ? real_->setRemoteVideoStreamType(uid, type) : 1;
  }
  void enableAudioVolumeIndication(int intervalMs, int smooth) override {
    if (real_) real_->enableAudioVolumeIndication(intervalMs, smooth);
  }

 private:
  XAbstractProduct* real_;
};

// A facade whose product records and forwards to the real product of its SDK type (type 0: none).
class ManagerFacade : public XMeidaFactory {
 public:
  // Type 0 is created as type 1 so the facade holds a product; realType_ 0 then keeps makeProduct
  // from making a real one.
  explicit ManagerFacade(int sdkType, QString appId = "0123456789abcdef0123456789abcdef", QString token = QString()) {
    realType_ = sdkType;
    create(sdkType == 0 ? 1 : sdkType, appId, token);
  }
  // Points at the recorder made by the latest makeProduct call; null until then.
  ForwardingRecorder* recorder = nullptr;

 protected:
  XAbstractProduct* makeProduct(int sdkType) override {
    // The real product is made without a parent and then handed to the recorder, so it goes when
    // the recorder goes, and the recorder is a child of the facade.
    XAbstractProduct* real = realType_ == 0 ? nullptr : makeMediaProduct(sdkType, nullptr);
    recorder = new ForwardingRecorder(this, real);
    if (real) real->setParent(recorder);
    return recorder;
  }

 private:
  int realType_ = 0;
};
