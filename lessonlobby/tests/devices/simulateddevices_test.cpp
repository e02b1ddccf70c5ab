// The device layer where the media layer offers only its simulated devices ("LUM_RTC_DEVICES"="simulated",
// as the demo and the lesson-road tests run): the toolkit's microphone and speaker and Qt Multimedia's
// cameras through the camera plugin beside the program are listed with the first one chosen, and the
// camera preview publishes the simulated camera's moving picture.
#include "device/devicesetting.h"
#include "device/xcamera.h"
#include "device/xdtdevice.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"

#include <QImage>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

class PictureRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QByteArray> pictures;

 public slots:
  void onFrame(QVariantList args) { pictures.append(args.value(0).toByteArray()); }
};

QStringList idsOf(const QJsonArray& list) {
  QStringList ids;
  for (const QJsonValue& entry : list) ids << entry.toObject().value("id").toString();
  return ids;
}

QImage decodePicture(const QByteArray& picture) {
  const QByteArray prefix = "data:image/png;base64,";
  if (!picture.startsWith(prefix)) return QImage();
  return QImage::fromData(QByteArray::fromBase64(picture.mid(prefix.size())), "JPG");
}

class SimulatedDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qgetenv("LUM_RTC_DEVICES"), "simulated");
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("AVTOOLKIT_DEVICES"));
    devices_->initDevices();
  }
  void TearDown() override { devices_->stopTests(); }

  DeviceSetting* devices_ = DeviceSetting::instance();
};

TEST_F(SimulatedDevices, AreListedWithTheFirstOfEachChosen) {
  EXPECT_EQ(idsOf(devices_->microphoneList()), QStringList{"sim-microphone"});
  EXPECT_EQ(idsOf(devices_->speakerList()), QStringList{"sim-speaker"});
  ASSERT_EQ(idsOf(devices_->cameraList()), (QStringList{"sim-camera-1", "sim-camera-2"}));
  EXPECT_EQ(devices_->cameraList().at(1).toObject().value("name").toString(), "Simulated Camera 2");
  EXPECT_EQ(devices_->microphoneId(), "sim-microphone");
  EXPECT_EQ(devices_->speakerId(), "sim-speaker");
  EXPECT_TRUE(devices_->setCamera("sim-camera-1"));
  EXPECT_EQ(devices_->cameraId(), "sim-camera-1");
  EXPECT_EQ(devices_->cameraName(), "Simulated Camera 1");
  EXPECT_TRUE(devices_->setCamera("sim-camera-2"));
  EXPECT_EQ(devices_->cameraId(), "sim-camera-2");
}

TEST_F(SimulatedDevices, ThePreviewShowsEachCamerasMovingPicture) {
  PictureRecorder recorder;
  eosSubscribe("LocalVideoFrame", &recorder, SLOT(onFrame(QVariantList)));
  XCamera* camera = devices_->device()->camera();
  for (const char* id : {"sim-camera-1", "sim-camera-2"}) {
    SCOPED_TRACE(id);
    recorder.pictures.clear();
    ASSERT_TRUE(devices_->setCamera(id));
    devices_->cameraTest(320, 240);
    EXPECT_TRUE(camera->isStarted());
    // A few pictures: the pattern moves, so they are not all the same.
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return QSet<QByteArray>(recorder.pictures.begin(), recorder.pictures.end()).size() >= 2; }))
        << recorder.pictures.size() << " pictures";
    const QImage picture = decodePicture(recorder.pictures.last());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(320, 240));
    QSet<QRgb> colours;
    for (int x = 0; x < picture.width(); x += 8) colours.insert(picture.pixel(x, picture.height() / 2) & 0xF0F0F0);
    EXPECT_GT(colours.size(), 1) << "a flat picture, not the pattern";
    camera->stopPreview();
    EXPECT_FALSE(camera->isStarted());
  }
  eosUnsubscribe("LocalVideoFrame", &recorder, SLOT(onFrame(QVariantList)));
}

}  // namespace

#include "simulateddevices_test.moc"
