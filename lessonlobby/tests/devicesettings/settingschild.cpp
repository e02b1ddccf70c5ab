// One launcher run over the device choices: prints them (with the files they live in) as JSON, after the
// change named by its arguments, if any: "audioValue <n>", "microphoneId <text>", "passed".
#include "comfunction.h"
#include "device/lumlivestreamsettings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  LumLiveStreamSettings* settings = LumLiveStreamSettings::instance();
  if (args.value(0) == "audioValue") settings->setAudioValue(args.value(1).toInt());
  if (args.value(0) == "microphoneId") settings->setMicrophoneId(args.value(1));
  if (args.value(0) == "passed") settings->setDevicePassTest(true);
  const QJsonObject values{{"devicePassTest", settings->devicePassTest()},
                           {"audioValue", settings->audioValue()},
                           {"audioId", settings->audioId()},
                           {"microphoneValue", settings->microphoneValue()},
                           {"microphoneId", settings->microphoneId()},
                           {"cameraId", settings->cameraId()},
                           {"snapshotFolder", settings->snapshotFolder()},
                           {"configFile", ComFunction::configFilePath()}};
  std::printf("%s\n", QJsonDocument(values).toJson(QJsonDocument::Compact).constData());
  return 0;
}
