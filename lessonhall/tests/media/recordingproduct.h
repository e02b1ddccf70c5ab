/*
 * Test doubles for the media layer. RecordingFacade overrides the facade's product factory, so
 * create builds a RecordingProduct. Tests read that product through made: calls holds, in order,
 * each overridden operation that reached it as text, and frames holds each stream frame it was
 * asked to send.
 */
#pragma once

#include "xabstractproduct.h"
#include "xmeidafactory.h"

#include <QByteArray>
#include <QStringList>

// A product that records the operations that reach it and answers values no base body gives.
class RecordingProduct : public XAbstractProduct {
 public:
  using XAbstractProduct::XAbstractProduct;

  // One entry per call: the operation's name followed by its arguments.
  QStringList calls;
  QList<QByteArray> frames;

  void init(QString appId, QString token) override { calls << "init " + appId + " " + token; }
  // Fixed answers that tests can tell apart: false here and for joinChannel, and 7, 5 and 11 for
  // the integer operations below.
  bool setLogFile(QString path) override { calls << "setLogFile " + path; return false; }
  bool joinChannel(const QString& channel, uint uid, const QString& token) override {
    calls << QString("joinChannel %1 %2 %3").arg(channel).arg(uid).arg(token);
    return false;
  }
  int setVideoProfile(const int& profile) override { calls << QString("setVideoProfile %1").arg(profile); return 7; }
  int createDataStream() override { calls << "createDataStream"; return 5; }
  int configureAudio(int value) override { calls << QString("configureAudio %1").arg(value); return 11; }
  void enableWebSdkInteroperability(bool on) override { calls << QString("enableWebSdkInteroperability %1").arg(on); }
  void userJoined(QString notice) override { calls << "userJoined " + notice; }
  void userOffline(QString notice) override { calls << "userOffline " + notice; }
  void sendJsonMessage(const QJsonObject&) override { calls << "sendJsonMessage"; }
  void sendStreamMessage(const char* data, int length) override {
    calls << "sendStreamMessage";
    // QByteArray(data, length) copies the bytes, so a frame stays readable after the sender's
    // buffer is gone.
    frames << QByteArray(data, length);
  }
};

// A facade whose SDK types 1 and 2 both make a recording product.
class RecordingFacade : public XMeidaFactory {
 public:
  RecordingProduct* made = nullptr;
  QList<int> requestedTypes;

 protected:
  // Each requested type is kept in order; made is overwritten on every call, so it points at the
  // latest product.
  XAbstractProduct* makeProduct(int sdkType) override {
    requestedTypes << sdkType;
    made = new RecordingProduct(this);
    return made;
  }
};
