// The Agora device classes without an engine and over the RTC SDK stand-in's simulated devices, the
// diagnostic frame observers, and the signalling wrapper without its SDK.
#include "buseventrecorder.h"

#include "agoradiagnosticobservers.h"
#include "agorartc/testing/calllog.h"
#include "cagoracameradevices.h"
#include "cagoramicdevices.h"
#include "cagoraobject.h"
#include "cagoraspeakerdevices.h"
#include "csinglecallback.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "messagecapture.h"
#include "xsignalclient.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// A fixed 32-character app id handed to CAgoraObject::createInstance; the fixture then asserts
// only that an engine exists.
constexpr char kAppId[] = "0123456789abcdef0123456789abcdef";

// Returns the engine calls recorded since the last clear, minus every line that starts with
// "queryInterface" (rfind at position 0 is a starts-with test), so the expected lists below name
// only device, preview and test calls.
QStringList engineCalls() {
  QStringList lines;
  for (const std::string& line : agorartc::testing::calls()) {
    if (line.rfind("queryInterface", 0) != 0) lines << QString::fromStdString(line);
  }
  return lines;
}

// Every operation of an unusable class answers false, 0 or "" and leaves the outputs as they were.
template <class Devices>
void expectUnusable(Devices& devices, const char* what) {
  // The same camera-style id is offered to all three kinds; an unusable object must refuse it
  // whatever its kind.
  EXPECT_FALSE(devices.setCurDevice("sim-camera-1")) << what;
  EXPECT_EQ(devices.curDevice(), QString()) << what;
  EXPECT_EQ(devices.deviceCount(), 0) << what;
  // Indices -1, 0 and 1 cover a negative index, the first slot and the slot past it, none of which
  // may exist without an engine.
  for (int index : {-1, 0, 1}) {
    QString name = "untouched name";
    QString id = "untouched id";
    EXPECT_FALSE(devices.getDevice(index, name, id)) << what << " " << index;
    EXPECT_EQ(name, "untouched name") << what;
    EXPECT_EQ(id, "untouched id") << what;
  }
}

TEST(AgoraDevices, WithoutAnEngineNothingIsUsable) {
  CAgoraSpeakerDevices speaker;
  CAgoraMicDevices mic;
  CAgoraCameraDevices camera;
  // A null engine is refused at create, so every later call below runs on an object that never
  // became usable.
  EXPECT_FALSE(speaker.create(nullptr));
  EXPECT_FALSE(mic.create(nullptr));
  EXPECT_FALSE(camera.create(nullptr));
  expectUnusable(speaker, "speaker");
  expectUnusable(mic, "microphone");
  expectUnusable(camera, "camera");
  EXPECT_EQ(speaker.getVolume(), 0);
  EXPECT_FALSE(speaker.setVolume(100));
  EXPECT_FALSE(speaker.testSpeaker(true, "a.wav"));
  EXPECT_FALSE(speaker.isTesting());
  EXPECT_EQ(mic.getVolume(), 0);
  EXPECT_FALSE(mic.setVolume(100));
  EXPECT_FALSE(mic.testMicrophone(true));
  EXPECT_FALSE(camera.testCamera(true, 0));
  // Closing twice checks that close on an object that never opened, and a second close, are both
  // harmless.
  for (int i = 0; i < 2; ++i) {
    speaker.close();
    mic.close();
    camera.close();
  }
}

class AgoraEngineDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    // The relay is installed on the server before the server starts, and the relay URL goes into
    // the environment before createInstance runs, so it is in place when the engine is created.
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    agora_ = CAgoraObject::createInstance(kAppId);
    ASSERT_NE(CAgoraObject::getEngine(), nullptr);
    // Recording starts only once the engine exists; each test that compares calls clears the log
    // again before the steps it checks.
    agorartc::testing::startRecordingCalls();
  }
  void TearDown() override {
    // agora_ may already be null when a test released the engine itself, and the check keeps it
    // from being released twice.
    if (agora_) agora_->release();
    relay_->stop();
    server_.stop();
  }

  devservice::Server server_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  CAgoraObject* agora_ = nullptr;
};

TEST_F(AgoraEngineDevices, SimulatedDevicesAreListedAndSelectedById) {
  CAgoraSpeakerDevices speaker;
  CAgoraMicDevices mic;
  CAgoraCameraDevices camera;
  ASSERT_TRUE(speaker.create(CAgoraObject::getEngine()));
  ASSERT_TRUE(mic.create(CAgoraObject::getEngine()));
  ASSERT_TRUE(camera.create(CAgoraObject::getEngine()));

  // Two cameras are listed, so index 1 is the last valid one and index 2 (deviceCount) must fail
  // without touching the outputs.
  ASSERT_EQ(camera.deviceCount(), 2);
  QString name;
  QString id;
  ASSERT_TRUE(camera.getDevice(1, name, id));
  EXPECT_EQ(name, "Simulated Camera 2");
  EXPECT_EQ(id, "sim-camera-2");
  name = "untouched";
  id = "untouched";
  EXPECT_FALSE(camera.getDevice(camera.deviceCount(), name, id));
  EXPECT_EQ(name, "untouched");
  EXPECT_EQ(id, "untouched");

  // With nothing chosen, the current camera is the first listed; a refused id leaves the earlier
  // choice in place.
  EXPECT_EQ(camera.curDevice(), "sim-camera-1");
  EXPECT_TRUE(camera.setCurDevice("sim-camera-2"));
  EXPECT_EQ(camera.curDevice(), "sim-camera-2");
  EXPECT_FALSE(camera.setCurDevice("no-such-camera"));
  EXPECT_EQ(camera.curDevice(), "sim-camera-2");

  EXPECT_EQ(speaker.deviceCount(), 1);
  EXPECT_TRUE(speaker.setCurDevice("sim-speaker"));
  EXPECT_EQ(speaker.curDevice(), "sim-speaker");
  // Ids are checked per kind, so the microphone's id is refused by the speaker list.
  EXPECT_FALSE(speaker.setCurDevice("sim-microphone")) << "not a playback device";
  ASSERT_TRUE(mic.getDevice(0, name, id));
  EXPECT_EQ(id, "sim-microphone");
  EXPECT_TRUE(mic.setCurDevice("sim-microphone"));
  EXPECT_EQ(mic.curDevice(), "sim-microphone");

  // 120 and 60 read back exactly as set, so neither class rounds or clamps these values.
  EXPECT_TRUE(speaker.setVolume(120));
  EXPECT_EQ(speaker.getVolume(), 120);
  EXPECT_TRUE(mic.setVolume(60));
  EXPECT_EQ(mic.getVolume(), 60);

  // Ids longer than the engine's buffers are cut there, never inside a character.
  agorartc::testing::clearCalls();
  // 126 letters are followed by escaped bytes that form a single character; the expected call
  // shows the speaker id cut right after the letters and the 300-letter camera id cut to 259, and
  // both setters still answer false since no device has the cut id.
  const QString longId = QString(126, QChar('a')) + QString::fromUtf8("\xc3\xa9") + "tail";
  EXPECT_FALSE(speaker.setCurDevice(longId));
  EXPECT_FALSE(camera.setCurDevice(QString(300, QChar('c'))));
  EXPECT_EQ(engineCalls(), (QStringList{"setDevice 2 " + QString(126, QChar('a')), "setDevice 0 " + QString(259, QChar('c'))}));

  // After two closes each object is back in the unusable state of one that was never created.
  for (int i = 0; i < 2; ++i) {
    speaker.close();
    mic.close();
    camera.close();
  }
  expectUnusable(speaker, "closed speaker");
  expectUnusable(mic, "closed microphone");
  expectUnusable(camera, "closed camera");
}

TEST_F(AgoraEngineDevices, DeviceTestsStartAndStop) {
  CAgoraSpeakerDevices speaker;
  CAgoraMicDevices mic;
  CAgoraCameraDevices camera;
  ASSERT_TRUE(speaker.create(CAgoraObject::getEngine()));
  ASSERT_TRUE(mic.create(CAgoraObject::getEngine()));
  ASSERT_TRUE(camera.create(CAgoraObject::getEngine()));
  QTemporaryDir folder;
  const QString sound = folder.filePath("test.wav");
  {
    QFile file(sound);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3200, '\0'));
  }
  agorartc::testing::clearCalls();
  EXPECT_TRUE(speaker.testSpeaker(true, sound));
  EXPECT_TRUE(speaker.isTesting());
  EXPECT_TRUE(speaker.testSpeaker(false));
  EXPECT_FALSE(speaker.isTesting());
  EXPECT_TRUE(mic.testMicrophone(true));
  EXPECT_TRUE(mic.isTesting());
  EXPECT_TRUE(mic.testMicrophone(false));
  EXPECT_TRUE(camera.testCamera(true, 77));
  EXPECT_TRUE(camera.isTesting());
  EXPECT_TRUE(camera.testCamera(false, 77));
  EXPECT_FALSE(camera.isTesting());
  // The exact list shows the microphone test setting the volume indication before it starts,
  // stopping the speaker and microphone tests adding no call of their own, and the camera test's
  // stop recording stopPreview.
  EXPECT_EQ(engineCalls(), (QStringList{"startPlaybackDeviceTest " + sound,
                                        R"(setObject che.audio.volume_indication {"interval":500,"smooth":2})",
                                        "startRecordingDeviceTest 1000", "setupLocalVideo view 1 0", "startPreview",
                                        "stopPreview"}));
}

TEST_F(AgoraEngineDevices, DiagnosticObserversWriteALinePerFrame) {
  lumtest::MessageCapture capture;
  // Observers are registered before anyone joins, so the first captured and rendered frames
  // already reach them.
  ASSERT_TRUE(registerAgoraDiagnosticObservers(CAgoraObject::getEngine()));
  devservice::RtcParticipant teacher;
  teacher.channel = "room-observed";
  // A remote participant with uid 9001 in the same channel gives the render observer a frame to
  // report; the local user joins as 2601.
  teacher.uid = 9001;
  ASSERT_TRUE(relay_->addParticipant(teacher));
  ASSERT_TRUE(agora_->enableVideo(true));
  ASSERT_EQ(agora_->setVideoProfile(0), 0);
  ASSERT_TRUE(agora_->joinChannel("room-observed", 2601, "token"));
  // Waits until all three observer lines have been logged; on failure the first 20 captured
  // messages are printed.
  ASSERT_TRUE(lumtest::processEventsUntil([&] {
    return capture.saw("onCaptureVideoFrame: width=320, height=180") &&
           capture.saw("onRenderVideoFrame: uid=9001, width=320, height=180") &&
           capture.saw("onRecordAudioFrame: samples=480, channel=2, fs=48000");
  })) << capture.messages().mid(0, 20).join('\n').toStdString();
  // Releasing here, then nulling agora_, shuts the engine down while the relay still runs and
  // keeps TearDown from releasing it again.
  agora_->release();
  agora_ = nullptr;
}

TEST(SignalClient, WithoutItsSdkEveryOperationAnswersFalseOrNothing) {
  XSignalClient* client = XSignalClient::instance("signal-app");
  ASSERT_NE(client, nullptr);
  // A second call with another app id returns the same object.
  EXPECT_EQ(XSignalClient::instance("another"), client);
  EXPECT_FALSE(client->login("student-1"));
  EXPECT_FALSE(client->joinChannel("room"));
  EXPECT_FALSE(client->sendChannelMessage("room", "hello"));
  EXPECT_FALSE(client->leaveChannel());
  EXPECT_FALSE(client->logout());
  EXPECT_EQ(client->sdkVersion(), QString());
  // cleanup is called twice to show a repeated cleanup is tolerated.
  XSignalClient::cleanup();
  XSignalClient::cleanup();
}

TEST(SignalClient, TheCallbackPublishesLatin1TextsOfTheGivenLengths) {
  BusEvents events{"ChannelUserJoined", "MessageChannelReceive"};
  CSingleCallBack callback;
  // Each text is longer than the length passed with it: account 7 gives "stud" plus the escaped
  // byte plus "nt", channel 8 gives "room-" plus its escaped byte plus "-7", message 6 gives "hi "
  // plus its escaped byte plus " t", each byte read as Latin-1.
  const char account[] = "stud\xe9nt-and-more";
  const char channel[] = "room-\xfc-7 rest";
  const char message[] = "hi \xa9 there";
  std::thread sdkThread([&] {
    callback.onChannelUserJoined(account, 7, 4242);
    callback.onMessageChannelReceive(channel, 8, account, 7, message, 6);
    // onLoginSuccess is not among the recorded names, so any event it publishes goes unrecorded
    // here.
    callback.onLoginSuccess(1, 2);  // not heard
  });
  sdkThread.join();
  ASSERT_TRUE(events.waitFor("ChannelUserJoined"));
  ASSERT_TRUE(events.waitFor("MessageChannelReceive"));
  EXPECT_EQ(events.first("ChannelUserJoined"), (QVariantList{QString::fromUtf8("stud\u00e9nt"), 4242u}));
  EXPECT_EQ(events.first("MessageChannelReceive"),
            (QVariantList{QString::fromUtf8("room-\u00fc-7"), QString::fromUtf8("stud\u00e9nt"),
                          QString::fromUtf8("hi \u00a9 t")}));
  // The callbacks ran on sdkThread, yet every event must have been read on the test's own thread.
  EXPECT_TRUE(events.allReadOn(QThread::currentThread()));
}

}  // namespace
