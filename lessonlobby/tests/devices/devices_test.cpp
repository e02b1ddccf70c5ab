// The device layer over the toolkit stand-in and its device file: lists filled once per initialisation,
// device choices, one volume, the test events on the GUI thread, the release by stopTests, and the camera
// part on a machine without a camera. The sounds the speaker test plays are built beside the program.
#include "device/devicesetting.h"
#include "device/xcamera.h"
#include "device/xdtdevice.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The device file the toolkit reads through AVTOOLKIT_DEVICES. mic-1 is listed as failing, the
// defaults are positions in each list, and the shared volume starts at 40.
const char kDevices[] = R"({
  "recording": [{"id": "mic-0", "name": "内置麦克风"}, {"id": "mic-1", "name": "broken"}, {"id": "mic-2", "name": "USB 麦克风"}],
  "playout": [{"id": "spk-0", "name": "扬声器"}, {"id": "spk-1", "name": "Headset"}],
  "defaultRecording": 2, "defaultPlayout": 1, "failingRecording": [1], "volume": 40
})";

// Keeps every bus event it subscribes to, with the thread that delivered it.
class BusRecorder : public QObject {
  Q_OBJECT

 public:
  // One entry per event in arrival order, with the delivering thread at the same index in threads.
  QList<QVariantList> events;
  QList<QThread*> threads;

 public slots:
  // Takes its argument by value, matching the SLOT signature used when subscribing.
  void onEvent(QVariantList args) {
    events.append(args);
    threads.append(QThread::currentThread());
  }
};

class DeviceLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rewritten on every SetUp, so each test starts from the same devices and volume.
    const std::string file = lumtest::tempHome() + "/devices.json";
    std::ofstream(file) << kDevices;
    ::setenv("AVTOOLKIT_DEVICES", file.c_str(), 1);
    ::setenv("AVTOOLKIT_PLAYOUT_MS", "20", 1);
    // Each test starts at microphone level 0; only the level test raises it.
    LUMDeviceSetMicLevel(0);
    // Runs after both environment variables are set, so the toolkit reads this file.
    devices_->initDevices();
  }
  // The singleton outlives each test, so every test ends with the toolkit released and the lists
  // emptied.
  void TearDown() override { devices_->stopTests(); }

  // The same singleton in every test; only SetUp and TearDown keep one test's state from reaching
  // the next.
  DeviceSetting* devices_ = DeviceSetting::instance();
};

// Reduces a device list to its ids, in list order.
QStringList idsOf(const QJsonArray& list) {
  QStringList ids;
  for (const QJsonValue& entry : list) ids << entry.toObject().value("id").toString();
  return ids;
}

TEST_F(DeviceLayer, InitialisingTwiceListsEachDeviceOnceWithItsNameIntact) {
  // A second initDevices after SetUp's must not duplicate any entry.
  devices_->initDevices();
  EXPECT_EQ(idsOf(devices_->microphoneList()), (QStringList{"mic-0", "mic-2"}));  // the failing one left out
  EXPECT_EQ(idsOf(devices_->speakerList()), (QStringList{"spk-0", "spk-1"}));
  // Names with non-ASCII characters must come through unchanged.
  EXPECT_EQ(devices_->microphoneList().at(0).toObject().value("name").toString(), QString::fromUtf8("内置麦克风"));
  EXPECT_EQ(devices_->speakerList().at(0).toObject().value("name").toString(), QString::fromUtf8("扬声器"));
}

TEST_F(DeviceLayer, ChoosingDevices) {
  // The toolkit's defaults are positions in its own list; the speaker's default is 1.
  EXPECT_EQ(devices_->speakerId(), "spk-1");
  EXPECT_TRUE(devices_->setSpeaker("spk-0"));
  EXPECT_EQ(devices_->speakerId(), "spk-0");
  EXPECT_TRUE(devices_->setSpeaker("spk-1"));
  EXPECT_TRUE(devices_->setSpeaker("unknown"));  // the first speaker
  EXPECT_EQ(devices_->speakerId(), "spk-0");

  EXPECT_TRUE(devices_->setMicrophone("mic-2"));
  EXPECT_EQ(devices_->microphoneId(), "mic-2");
  // An empty id is refused and keeps the microphone already chosen.
  EXPECT_FALSE(devices_->setMicrophone(""));
  EXPECT_EQ(devices_->microphoneId(), "mic-2");
}

TEST_F(DeviceLayer, BothVolumesAreTheOneToolkitVolume) {
  // Volumes are text. Both getters read the one toolkit volume, 40 from the file, and setting
  // either changes both.
  EXPECT_EQ(devices_->speakerVolume(), "40");
  EXPECT_EQ(devices_->microphoneVolume(), "40");
  EXPECT_TRUE(devices_->setMicrophoneVolume("70"));
  EXPECT_EQ(devices_->speakerVolume(), "70");
  EXPECT_TRUE(devices_->setSpeakerVolume("55"));
  EXPECT_EQ(devices_->microphoneVolume(), "55");
  EXPECT_FALSE(devices_->setSpeakerVolume(""));
  // Empty text and "300" are both refused.
  EXPECT_FALSE(devices_->setSpeakerVolume("300"));
}

TEST_F(DeviceLayer, MicrophoneLevelsReachTheGuiThreadScaledTo255) {
  BusRecorder recorder;
  // Subscribes before the test starts so the very first level is caught.
  eosSubscribe("deviceVolumn", &recorder, SLOT(onEvent(QVariantList)));
  // Level 100 arrives as 255 and level 50 as 127, that is 50 × 255 / 100 = 127.5 truncated.
  LUMDeviceSetMicLevel(100);
  ASSERT_TRUE(devices_->micTest(true));
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return !recorder.events.isEmpty(); }));
  LUMDeviceSetMicLevel(50);
  // Waits until the latest event shows the new level, since events at the old level may come
  // first.
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return recorder.events.last() == QVariantList{127}; }));
  EXPECT_TRUE(devices_->micTest(false));
  eosUnsubscribe("deviceVolumn", &recorder, SLOT(onEvent(QVariantList)));
  EXPECT_EQ(recorder.events.first(), QVariantList{255});
  // Every level event reached the recorder on the application's main thread.
  for (QThread* thread : recorder.threads) EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST_F(DeviceLayer, SpeakerTestPlaysTheBuiltSoundAndReportsItsEnd) {
  // The chime is built under resources/audio beside the test program; without it the speaker test
  // cannot play.
  ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/resources/audio/bgSound.aac"));
  BusRecorder recorder;
  eosSubscribe("MediaPlayerStop", &recorder, SLOT(onEvent(QVariantList)));
  ASSERT_TRUE(devices_->speakerTest(true));
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return !recorder.events.isEmpty(); }));
  eosUnsubscribe("MediaPlayerStop", &recorder, SLOT(onEvent(QVariantList)));
  // Exactly one stop event, whose single argument is "stop".
  EXPECT_EQ(recorder.events, (QList<QVariantList>{QVariantList{QStringLiteral("stop")}}));
  EXPECT_EQ(recorder.threads.first(), QCoreApplication::instance()->thread());
  EXPECT_TRUE(devices_->speakerTest(false));
}

TEST_F(DeviceLayer, StopTestsReleasesTheToolkitAndEmptiesTheLists) {
  ASSERT_TRUE(devices_->micTest(true));
  // stopTests is called while a microphone test is running.
  devices_->stopTests();
  EXPECT_TRUE(devices_->microphoneList().isEmpty());
  EXPECT_TRUE(devices_->speakerList().isEmpty());
  EXPECT_TRUE(devices_->cameraList().isEmpty());
  EXPECT_EQ(devices_->microphoneId(), "");
  // After the release, the speaker volume reads "-1" and the microphone volume "0". Every setter
  // and test start is refused until initDevices runs again.
  EXPECT_EQ(devices_->speakerVolume(), "-1");
  EXPECT_EQ(devices_->microphoneVolume(), "0");
  EXPECT_FALSE(devices_->micTest(true));
  EXPECT_FALSE(devices_->speakerTest(true));
  EXPECT_FALSE(devices_->setSpeaker("spk-0"));
  EXPECT_FALSE(devices_->setMicrophoneVolume("10"));
  devices_->initDevices();
  // A new initDevices restores the list, again without the failing microphone.
  EXPECT_EQ(devices_->microphoneList().size(), 2);
}

TEST_F(DeviceLayer, WithoutACameraThePreviewDoesNothing) {
  XCamera* camera = devices_->device()->camera();
  // Skipped rather than failed on a machine that has a camera.
  if (!camera->cameraList().isEmpty()) GTEST_SKIP() << "this machine has a camera";
  EXPECT_TRUE(devices_->cameraList().isEmpty());
  EXPECT_EQ(devices_->cameraId(), "");
  EXPECT_EQ(devices_->cameraName(), "");
  // Choosing a camera is accepted even when none exists; the preview still does not start.
  EXPECT_TRUE(devices_->setCamera("any"));
  devices_->cameraTest(640, 480);
  EXPECT_FALSE(camera->isStarted());
  camera->stopPreview();
  EXPECT_FALSE(camera->isStarted());
}

// The sounds are AAC in ADTS frames, chained to the file's end: the speaker test's chime lasts three
// seconds, the fallback sound one.
TEST(TestSounds, AreWholeAdtsStreamsOfTheirLength) {
  struct Case {
    const char* file;
    double seconds;
  };
  // Each file must be at least its stated length and at most 0.2 s longer.
  for (const Case& c : {Case{"bgSound.aac", 3.0}, Case{"test.aac", 1.0}}) {
    SCOPED_TRACE(c.file);
    QFile file(QCoreApplication::applicationDirPath() + "/resources/audio/" + c.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    int frames = 0;
    int position = 0;
    // A whole header takes 7 bytes; a shorter tail ends the loop and is caught by the size check
    // afterwards.
    while (position + 7 <= bytes.size()) {
      const auto* header = reinterpret_cast<const unsigned char*>(bytes.constData() + position);
      ASSERT_EQ(header[0], 0xFF);
      ASSERT_EQ(header[1] & 0xF6, 0xF0);           // sync, layer 0
      ASSERT_EQ((header[2] >> 2) & 0x0F, 4);       // 44100 Hz
      // The 13-bit frame length, header included: the low 2 bits of byte 3, all of byte 4, and the
      // top 3 bits of byte 5.
      const int length = ((header[3] & 0x03) << 11) | (header[4] << 3) | (header[5] >> 5);
      // The length must exceed the 7-byte header, which also keeps the walk moving forward.
      ASSERT_GT(length, 7);
      position += length;
      ++frames;
    }
    // The last frame must end exactly at the end of the file.
    EXPECT_EQ(position, bytes.size());
    // Each frame holds 1024 samples, so at 44100 Hz three seconds need at least 130 frames (130 ×
    // 1024 / 44100 ≈ 3.02 s).
    EXPECT_GE(frames * 1024 / 44100.0, c.seconds);
    EXPECT_LE(frames * 1024 / 44100.0, c.seconds + 0.2);
  }
}

}  // namespace

#include "devices_test.moc"
