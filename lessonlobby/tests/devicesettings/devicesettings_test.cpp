// The device choices across launcher runs (child processes over one data folder): defaults of a fresh
// folder, all six keys written at the first change, a value read by the next run, the snapshot folder.
#include "childrun.h"
#include "testenvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each run is a separate child process whose HOME and XDG folders point into one temporary folder
// kept for the whole test. Later runs therefore read what earlier ones wrote.
class DeviceChoices : public ::testing::Test {
 protected:
  // One launcher run in the test's own home folder.
  QJsonObject run(const std::vector<std::string>& arguments = {}) {
    // Each run passes at most one change, for example {"audioValue", "75"}, which the child
    // applies before printing.
    const std::string home = home_.path().toStdString();
    const lumtest::ChildRun child =
        lumtest::runChild(lumtest::binaryDir() + "/lum_lobbysettings_child", arguments,
                          {{"HOME", home}, {"XDG_DATA_HOME", home + "/data"}, {"XDG_CONFIG_HOME", home + "/config"}});
    // The child must end by itself with exit code 0; on failure its output is shown.
    EXPECT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // The JSON is the last thing printed. Taking the text from the last "{" skips earlier log
    // output, which works because the printed object contains no nested object.
    const std::string output = child.output.substr(child.output.rfind('{'));
    return QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
  }

  QTemporaryDir home_;
};

TEST_F(DeviceChoices, FreshFolderReadsDefaults) {
  const QJsonObject values = run();
  EXPECT_EQ(values.value("devicePassTest"), QJsonValue(false));
  EXPECT_EQ(values.value("audioValue").toInt(), 0);
  EXPECT_EQ(values.value("microphoneValue").toInt(), 0);
  EXPECT_EQ(values.value("audioId").toString(), "");
  EXPECT_EQ(values.value("microphoneId").toString(), "");
  EXPECT_EQ(values.value("cameraId").toString(), "");
  // The config file sits under XDG_DATA_HOME, not XDG_CONFIG_HOME.
  EXPECT_TRUE(values.value("configFile").toString().startsWith(home_.path() + "/data/"));
  // Made even though nothing uses it.
  EXPECT_EQ(values.value("snapshotFolder").toString(), home_.path() + "/Documents/lumora/lumlivetream/snapshot/");
  EXPECT_TRUE(QFileInfo(values.value("snapshotFolder").toString()).isDir());
}

TEST_F(DeviceChoices, FirstChangeWritesAllSixKeysAndTheNextRunReadsThem) {
  const QJsonObject first = run({"audioValue", "75"});
  const QString configFile = first.value("configFile").toString();
  {
    QSettings config(configFile, QSettings::IniFormat);
    // Only one value was changed, yet all six keys are written.
    EXPECT_EQ(config.allKeys(), (QStringList{"audio/AudioId", "audio/AudioValue", "camera/CameraId",
                                             "device/devicePassTest", "microphone/MicrophoneId",
                                             "microphone/MicrophoneValue"}));
    EXPECT_EQ(config.value("audio/AudioValue").toInt(), 75);
    // The pass flag is stored as a number, 0 here.
    EXPECT_EQ(config.value("device/devicePassTest").toInt(), 0);
  }
  // Each run changes one value; the final run below reads all of them back.
  run({"microphoneId", "麦克风"});
  run({"passed"});
  const QJsonObject later = run();
  EXPECT_EQ(later.value("audioValue").toInt(), 75);
  EXPECT_EQ(later.value("microphoneId").toString(), QString::fromUtf8("麦克风"));
  EXPECT_EQ(later.value("devicePassTest"), QJsonValue(true));
  QSettings config(configFile, QSettings::IniFormat);
  // run({"passed"}) stored the flag as 1.
  EXPECT_EQ(config.value("device/devicePassTest").toInt(), 1);
}

}  // namespace
