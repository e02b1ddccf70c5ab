// The Agora event handlers called as the engine calls them, from threads of their own: which bus event
// each callback publishes, with what, read on the GUI thread; the volume record's life on the bus.
#include "buseventrecorder.h"

#include "cagengineeventhandler.h"
#include "cagoraobject.h"
#include "devservice/rtcrelay.h"
#include "messagecapture.h"
#include "streammessagedecoder.h"
#include "xaudiovolumerecord.h"

#include <QCoreApplication>
#include <QWeakPointer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

using Callback = std::function<void(agora::rtc::IRtcEngineEventHandler&)>;

// Runs the callback on a thread of its own, as the engine does.
void callFromEngineThread(agora::rtc::IRtcEngineEventHandler& handler, const Callback& callback) {
  // Joining before returning keeps the by-reference captures valid and ensures the callback has
  // finished before the test starts waiting.
  std::thread engineThread([&] { callback(handler); });
  engineThread.join();
}

// Every bus event name a handler callback may publish; totalEvents counts over these, so an extra
// or wrong publication shows up as a total other than one.
const char* const kAllEvents[] = {
    "onError", "JoinChannelSuccess", "RejoinChannelSuccess", "onLeaveChannel", "onLeaveSubChannel", "UserJoined",
    "UserOffline", "LocalNetworkQuality", "onNetworkQuality", "AudioVolumeIndication", "AudioVolume",
    "onVideoStopped", "onFirstLocalVideoFrame", "FirstRemoteVideoDecoded", "UserEnableVideo",
    "onAudioDeviceStateChanged", "onAudioDeviceVolumeChanged", "onAudioEffectFinished",
    "onVideoDeviceStateChanged", "CallBackMediaMessage", "StreamMessageError", "ConnectionStateChanged"};

// Subscribes to the same names as kAllEvents; the two lists must stay in step, since totalEvents
// only counts names listed in kAllEvents.
BusEvents allEvents() {
  return BusEvents{"onError", "JoinChannelSuccess", "RejoinChannelSuccess", "onLeaveChannel", "onLeaveSubChannel",
                   "UserJoined", "UserOffline", "LocalNetworkQuality", "onNetworkQuality", "AudioVolumeIndication",
                   "AudioVolume", "onVideoStopped", "onFirstLocalVideoFrame", "FirstRemoteVideoDecoded",
                   "UserEnableVideo", "onAudioDeviceStateChanged", "onAudioDeviceVolumeChanged",
                   "onAudioEffectFinished", "onVideoDeviceStateChanged", "CallBackMediaMessage",
                   "StreamMessageError", "ConnectionStateChanged"};
}

int totalEvents(const BusEvents& events) {
  int total = 0;
  for (const char* name : kAllEvents) total += events.count(name);
  return total;
}

// One table row: a label for failure messages, the callback invocation, the bus event it should
// publish and that event's expected payload.
struct Publication {
  const char* callback;
  Callback call;
  const char* event;
  QVariantList payload;
};

// Uids in payloads are unsigned (7u), while codes, qualities and sizes stay int; 4000000001u sits
// above the int range, so it must reach the bus as unsigned. The leave, video-stopped and
// first-local-frame events carry empty payloads, and the ten-byte stream message yields an empty
// text.
std::vector<Publication> publications() {
  agora::rtc::RtcStats stats;
  stats.duration = 12;
  stats.txKBitRate = 300;
  stats.rxKBitRate = 500;
  return {
      {"error", [](auto& h) { h.onError(110, "token refused"); }, "onError", {110, QString("token refused")}},
      {"join", [](auto& h) { h.onJoinChannelSuccess("room-7", 4000000001u, 35); }, "JoinChannelSuccess",
       {QString("room-7"), 4000000001u, 35}},
      {"rejoin", [](auto& h) { h.onRejoinChannelSuccess("room-7", 42, 9); }, "RejoinChannelSuccess",
       {QString("room-7"), 42u, 9}},
      {"leave", [stats](auto& h) { h.onLeaveChannel(stats); }, "onLeaveChannel", {}},
      {"user joined", [](auto& h) { h.onUserJoined(7, 120); }, "UserJoined", {7u, 120}},
      {"user offline", [](auto& h) { h.onUserOffline(7, 1); }, "UserOffline", {7u, 1}},
      {"local quality", [](auto& h) { h.onLocalNetworkQuality(2); }, "LocalNetworkQuality", {2}},
      {"quality", [](auto& h) { h.onNetworkQuality(7, 3, 4); }, "onNetworkQuality", {7u, 3, 4}},
      {"video stopped", [](auto& h) { h.onVideoStopped(); }, "onVideoStopped", {}},
      {"first local frame", [](auto& h) { h.onFirstLocalVideoFrame(320, 180, 50); }, "onFirstLocalVideoFrame", {}},
      {"first decoded", [](auto& h) { h.onFirstRemoteVideoDecoded(7, 416, 312, 80); }, "FirstRemoteVideoDecoded",
       {7u, 416, 312, 80}},
      {"user enabled video", [](auto& h) { h.onUserEnableVideo(7, true); }, "UserEnableVideo", {7u, true}},
      {"audio device", [](auto& h) { h.onAudioDeviceStateChanged("sim-microphone", 1, 8); },
       "onAudioDeviceStateChanged", {QString("sim-microphone"), 1, 8}},
      {"audio volume", [](auto& h) { h.onAudioDeviceVolumeChanged(0, 200, true); }, "onAudioDeviceVolumeChanged",
       {0, 200, true}},
      {"effect finished", [](auto& h) { h.onAudioEffectFinished(5); }, "onAudioEffectFinished", {5}},
      {"video device", [](auto& h) { h.onVideoDeviceStateChanged("sim-camera-\xe4\xb8\x80", 3, 1); },
       "onVideoDeviceStateChanged", {QString::fromUtf8("sim-camera-\xe4\xb8\x80"), 3, 1}},
      {"short message", [](auto& h) { h.onStreamMessage(7, 1, "0123456789", 10); }, "CallBackMediaMessage",
       {7u, 1, QString()}},
      {"message error", [](auto& h) { h.onStreamMessageError(7, 1, 1, 2, 3); }, "StreamMessageError",
       {7u, 1, 1, 2, 3}},
      {"connection state", [](auto& h) { h.onConnectionStateChanged(5, 8); }, "ConnectionStateChanged", {5, 8}},
  };
}

TEST(AgoraEventHandler, EachCallbackPublishesItsEventOnceReadOnTheGuiThread) {
  for (const Publication& row : publications()) {
    // Each row runs once on the main handler and once on the sub-channel handler, each freshly
    // made, so nothing carries over between runs.
    for (bool sub : {false, true}) {
      CAGEngineEventHandler mainHandler;
      CAGEngineEventHandlerSub subHandler;
      agora::rtc::IRtcEngineEventHandler& handler =
          sub ? static_cast<agora::rtc::IRtcEngineEventHandler&>(subHandler) : mainHandler;
      BusEvents events = allEvents();
      lumtest::MessageCapture capture;
      callFromEngineThread(handler, row.call);
      // The sub-channel's leave has a name of its own; every other event is the same for both.
      const char* expected = sub && std::string(row.event) == "onLeaveChannel" ? "onLeaveSubChannel" : row.event;
      ASSERT_TRUE(events.waitFor(expected)) << row.callback << (sub ? " sub" : "");
      // Delivers anything else still queued, so a second publication from the same callback would
      // be counted in the total below.
      QCoreApplication::processEvents();
      EXPECT_EQ(events.first(expected), row.payload) << row.callback;
      EXPECT_EQ(totalEvents(events), 1) << row.callback << (sub ? " sub" : "");
      EXPECT_TRUE(events.allReadOn(QThread::currentThread())) << row.callback;
    }
  }
}

TEST(AgoraEventHandler, LoggedCallbacksWriteTheirValues) {
  struct Case {
    const char* function;
    Callback call;
    QString line;
  };
  agora::rtc::RtcStats stats;
  stats.duration = 12;
  stats.txKBitRate = 300;
  stats.rxKBitRate = 500;
  const Case cases[] = {
      {"onLeaveChannel", [stats](auto& h) { h.onLeaveChannel(stats); }, "duration:  12 txKBitRate:  300 rxKBitRate:  500"},
      {"onFirstLocalVideoFrame", [](auto& h) { h.onFirstLocalVideoFrame(320, 180, 50); },
       "width:  320 height:  180 elapsed:  50"},
      {"onAudioDeviceStateChanged", [](auto& h) { h.onAudioDeviceStateChanged("sim-speaker", 0, 4); },
       "deviceId:  sim-speaker deviceType:  0 deviceState:  4"},
      {"onVideoDeviceStateChanged", [](auto& h) { h.onVideoDeviceStateChanged("sim-camera-2", 3, 8); },
       "deviceId:  sim-camera-2 deviceType:  3 deviceState:  8"},
      {"onConnectionInterrupted", [](auto& h) { h.onConnectionInterrupted(); }, ""},
      {"onConnectionLost", [](auto& h) { h.onConnectionLost(); }, ""},
      {"onConnectionBanned", [](auto& h) { h.onConnectionBanned(); }, ""},
      {"onCameraReady", [](auto& h) { h.onCameraReady(); }, ""},
  };
  // Each case gets a fresh handler and capture, so a line can only come from that case's callback.
  for (const Case& c : cases) {
    CAGEngineEventHandler handler;
    lumtest::MessageCapture capture;
    callFromEngineThread(handler, c.call);
    EXPECT_TRUE(capture.saw(QString("[ CAGEngineEventHandler ][ %1 ]").arg(c.function)))
        << c.function << ": " << capture.messages().join('\n').toStdString();
    EXPECT_TRUE(capture.saw(c.line)) << c.function << ": " << capture.messages().join('\n').toStdString();
  }
  CAGEngineEventHandlerSub sub;
  lumtest::MessageCapture capture;
  callFromEngineThread(sub, [](auto& h) { h.onLeaveChannel(agora::rtc::RtcStats{}); });
  // The sub-channel handler logs under the same class tag but with its own onLeaveSubChannel name.
  EXPECT_TRUE(capture.saw("[ CAGEngineEventHandler ][ onLeaveSubChannel ]"));
}

TEST(AgoraEventHandler, AStreamMessageCarriesTheDecodersText) {
  // The frame's first argument, 3, is the message id that the decoded text must report.
  const std::string frame = devservice::inBandFrame(3, 4, 777, 0, 1, "{\"cmd\":\"next\",\"t\":\"\xe4\xb8\xad\"}");
  CAGEngineEventHandler handler;
  BusEvents events{"CallBackMediaMessage"};
  callFromEngineThread(handler, [&](auto& h) { h.onStreamMessage(777, 1, frame.data(), frame.size()); });
  ASSERT_TRUE(events.waitFor("CallBackMediaMessage"));
  const QVariantList payload = events.first("CallBackMediaMessage");
  EXPECT_EQ(payload.value(0), QVariant(777u));
  EXPECT_EQ(payload.value(1), QVariant(1));
  // The handler passes the raw bytes through decodeStreamMessage; the payload is uid, stream id,
  // then the decoded text.
  EXPECT_EQ(payload.value(2).toString(), decodeStreamMessage(frame.data(), int(frame.size())));
  EXPECT_TRUE(payload.value(2).toString().contains("\"messageId\": 3")) << payload.value(2).toString().toStdString();
}

TEST(AgoraEventHandler, VolumeIndicationsCopyTheSpeakersAndNameTheFirstOnlyWhenThereIsOne) {
  // With two speakers the record keeps both in order, and AudioVolume carries the first speaker's
  // uid with the total volume (7, 180), not that speaker's own 200.
  const agora::rtc::AudioVolumeInfo two[] = {{7, 200}, {0, 35}};
  struct Case {
    const char* name;
    const agora::rtc::AudioVolumeInfo* speakers;
    unsigned int count;
    int total;
    QVector<quint32> uids;
    bool audioVolume;
  } cases[] = {
      {"two speakers", two, 2, 180, {7, 0}, true},
      {"null array, count 0", nullptr, 0, 0, {}, false},
      {"null array, count 3", nullptr, 3, 10, {}, false},
      {"an array, count 0", two, 0, 5, {}, false},
  };
  for (const Case& c : cases) {
    CAGEngineEventHandler handler;
    BusEvents events{"AudioVolumeIndication", "AudioVolume"};
    callFromEngineThread(handler, [&](auto& h) { h.onAudioVolumeIndication(c.speakers, c.count, c.total); });
    ASSERT_TRUE(events.waitFor("AudioVolumeIndication")) << c.name;
    QCoreApplication::processEvents();
    const auto record = events.first("AudioVolumeIndication").value(0).value<XAudioVolumeRecordPtr>();
    ASSERT_FALSE(record.isNull()) << c.name;
    QVector<quint32> uids;
    for (const auto& speaker : record->speakers) uids << speaker.uid;
    EXPECT_EQ(uids, c.uids) << c.name;
    // The record's count is the number of speakers copied, not the count passed in.
    EXPECT_EQ(record->count, c.uids.size()) << c.name;
    EXPECT_EQ(record->totalVolume, c.total) << c.name;
    if (c.audioVolume) {
      EXPECT_EQ(events.events("AudioVolume"), (QList<QVariantList>{{7u, c.total}})) << c.name;
      EXPECT_EQ(record->speakers.at(0).volume, 200);
    } else {
      EXPECT_EQ(events.count("AudioVolume"), 0) << c.name;
    }
  }
}

TEST(AgoraEventHandler, TheVolumeRecordIsFreedOnceWhetherNobodyOrTwoReadIt) {
  const agora::rtc::AudioVolumeInfo one[] = {{9, 90}};
  CAGEngineEventHandler handler;
  // Nobody subscribed: the record goes with the event (the leak checker sees any that stays).
  callFromEngineThread(handler, [&](auto& h) { h.onAudioVolumeIndication(one, 1, 90); });
  QCoreApplication::processEvents();

  QWeakPointer<const XAudioVolumeRecord> watched;
  {
    BusEvents first{"AudioVolumeIndication"};
    BusEvents second{"AudioVolumeIndication"};
    callFromEngineThread(handler, [&](auto& h) { h.onAudioVolumeIndication(one, 1, 90); });
    ASSERT_TRUE(first.waitFor("AudioVolumeIndication"));
    ASSERT_TRUE(second.waitFor("AudioVolumeIndication"));
    const auto a = first.first("AudioVolumeIndication").value(0).value<XAudioVolumeRecordPtr>();
    const auto b = second.first("AudioVolumeIndication").value(0).value<XAudioVolumeRecordPtr>();
    // Both subscribers get a shared pointer to one record rather than copies of it.
    EXPECT_EQ(a.data(), b.data()) << "both read the one record";
    watched = a;
    EXPECT_FALSE(watched.isNull());
  }
  // Leaving the block drops a, b and both recorders, the last holders, so the weak pointer must
  // now be null.
  EXPECT_TRUE(watched.isNull()) << "freed once its last reader let it go";
}

TEST(AgoraEventHandler, TheProgramsTwoHandlersAreTheMainAndTheSubChannelKind) {
  CAGEngineEventHandler* main = CAgoraObject::mainEventHandler();
  CAGEngineEventHandlerSub* sub = CAgoraObject::subEventHandler();
  ASSERT_NE(main, nullptr);
  ASSERT_NE(sub, nullptr);
  // The main handler must not be the sub-channel kind; otherwise its leave would publish
  // onLeaveSubChannel.
  EXPECT_EQ(dynamic_cast<CAGEngineEventHandlerSub*>(main), nullptr);
  BusEvents events{"onLeaveChannel", "onLeaveSubChannel"};
  // Each handler's leave is counted once under its own name, so neither publishes the other's
  // event.
  callFromEngineThread(*main, [](auto& h) { h.onLeaveChannel(agora::rtc::RtcStats{}); });
  callFromEngineThread(*sub, [](auto& h) { h.onLeaveChannel(agora::rtc::RtcStats{}); });
  ASSERT_TRUE(events.waitFor("onLeaveSubChannel"));
  ASSERT_TRUE(events.waitFor("onLeaveChannel"));
  QCoreApplication::processEvents();
  EXPECT_EQ(events.count("onLeaveChannel"), 1);
  EXPECT_EQ(events.count("onLeaveSubChannel"), 1);
}

}  // namespace
