// A classroom's media life in short: the program's facade makes the Agora product, joins the channel
// named by its arguments and, once it has heard the room (its own join and a volume indication), quits its
// application. The facade goes with the application object and its product releases the engine. Exit
// code 0 when every thread the engine started is gone by then; the sanitizers watch the rest.
#include "geosobserverscheduler.h"
#include "platform/stepdeadline.h"
#include "xmeidafactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QVariantList>

#include <cstdio>

namespace {

// The process's threads but the step deadlines' watch, which the relay's upgrade starts and which lives
// for the process by design (a connection closed from an exit handler still waits inside a bounded step):
// it is no thread of the engine's to end.
int threadCount() {
  int count = 0;
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile name("/proc/self/task/" + task + "/comm");
    if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == platform::kStepWatchThreadName) continue;
    ++count;
  }
  return count;
}

// Quits the application once the room was heard.
class RoomWatch : public QObject {
  Q_OBJECT

 public:
  RoomWatch() {
    eosSubscribe("JoinChannelSuccess", this, SLOT(onJoined(const QVariantList&)));
    eosSubscribe("AudioVolumeIndication", this, SLOT(onVolume(const QVariantList&)));
  }

  bool joined = false;
  int volumes = 0;

 public slots:
  void onJoined(const QVariantList& args) {
    std::printf("joined %s %u\n", qPrintable(args.value(0).toString()), args.value(1).toUInt());
    joined = true;
    quitWhenHeard();
  }
  void onVolume(const QVariantList&) {
    ++volumes;
    quitWhenHeard();
  }

 private:
  void quitWhenHeard() {
    if (joined && volumes >= 2) QCoreApplication::quit();
  }
};

}  // namespace

// Arguments: channel, uid, token.
int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int before = 0;
  int result = 0;
  {
    QCoreApplication application(argc, argv);
    before = threadCount();
    RoomWatch watch;
    XMeidaFactory* facade = XMeidaFactory::instance();
    facade->create(1, QStringLiteral("0123456789abcdef0123456789abcdef"), QString());
    facade->configureBeforeJoin(0);
    facade->enableVideo(true);
    facade->enableAudioVolumeIndication(400, 5);
    if (!facade->joinChannel(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]).toUInt(),
                             QString::fromUtf8(argv[3]))) {
      return 3;
    }
    result = application.exec();
    std::printf("quit with %d volume indications\n", watch.volumes);
  }
  const int after = threadCount();
  std::printf("threads before %d after %d\n", before, after);
  std::fflush(stdout);
  if (result != 0) return result;
  return after <= before ? 0 : 4;
}

#include "mediashutdown_child.moc"
