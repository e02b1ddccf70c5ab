// Keep-awake against a private session bus: the test runs its own dbus-daemon, a recording stand-in of
// the desktop's screen-saver service on a connection of its own, and the caller in a child process whose
// session bus is that daemon.
#include "testenvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;

const char kOn[] = "80000043";   // the classroom's keep-awake flags
const char kOff[] = "80000001";  // its fallback: the system, not the display
const char kStart[] = "80000000";

// Sleeps in the event loop between checks; false after the limit.
bool waitUntil(const std::function<bool()>& condition, int limitMs = kWaitMs) {
  QDeadlineTimer deadline(limitMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// The screen-saver service's two calls, recorded in order ("Inhibit <application> <reason> -> <cookie>",
// "UnInhibit <cookie>"); a refusing service answers Inhibit with an error.
class ScreenSaverStandIn : public QDBusVirtualObject {
 public:
  bool refuse = false;

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != "org.freedesktop.ScreenSaver") return false;
    const QVariantList arguments = message.arguments();
    if (message.member() == "Inhibit" && arguments.size() == 2) {
      if (refuse) {
        record("Inhibit refused");
        return connection.send(message.createErrorReply(QDBusError::AccessDenied, "not now"));
      }
      const uint cookie = nextCookie_++;
      record("Inhibit " + arguments[0].toString().toStdString() + " / " + arguments[1].toString().toStdString() +
             " -> " + std::to_string(cookie));
      return connection.send(message.createReply(QVariant::fromValue(cookie)));
    }
    if (message.member() == "UnInhibit" && arguments.size() == 1) {
      record("UnInhibit " + std::to_string(arguments[0].toUInt()));
      return connection.send(message.createReply());
    }
    return false;
  }
  QString introspect(const QString&) const override { return QString(); }

 private:
  void record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  uint nextCookie_ = 41;
};

class KeepAwake : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = lumtest::tempHome() + "/bus";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const QString config = QString::fromStdString(folder + "/session.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(QString::fromStdString(folder)).toUtf8());
    file.close();
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start("dbus-daemon", {"--config-file=" + config, "--print-address", "--nofork"});
    ASSERT_TRUE(daemon_.waitForStarted(kWaitMs)) << "dbus-daemon did not start";
    ASSERT_TRUE(waitUntil([&] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; }));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty()) << daemon_.readAllStandardError().toStdString();
  }
  void TearDown() override {
    if (registered_) {
      QDBusConnection service(kConnection);
      service.unregisterObject("/org/freedesktop/ScreenSaver");
      service.unregisterService("org.freedesktop.ScreenSaver");
    }
    QDBusConnection::disconnectFromBus(kConnection);
    daemon_.kill();
    daemon_.waitForFinished();
  }

  // The stand-in takes the service's name on a connection of this process's own.
  void serveScreenSaver() {
    QDBusConnection service = QDBusConnection::connectToBus(address_, kConnection);
    ASSERT_TRUE(service.isConnected()) << service.lastError().message().toStdString();
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/ScreenSaver", &screenSaver_));
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
    registered_ = true;
  }

  // The calls made by a child on the bus at busAddress; each output line is "<flags> <result>".
  std::vector<std::string> callsOnBus(const QString& busAddress, const QStringList& calls) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(lumtest::binaryDir() + "/lum_keepawake_child"), calls);
    // The stand-in answers from this thread's event loop while the child waits on it.
    EXPECT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000)) << "the child hangs";
    if (child.state() != QProcess::NotRunning) {
      child.kill();
      child.waitForFinished();
    }
    EXPECT_EQ(child.exitCode(), 0);
    std::vector<std::string> lines;
    for (const QByteArray& line : child.readAll().split('\n')) {
      if (!line.trimmed().isEmpty()) lines.push_back(line.trimmed().toStdString());
    }
    return lines;
  }

  static constexpr const char* kConnection = "lum-screensaver-standin";
  QProcess daemon_;
  QString address_;
  ScreenSaverStandIn screenSaver_;
  bool registered_ = false;
};

TEST_F(KeepAwake, HoldsOneInhibitWhileOnAndGivesItBackWhenOff) {
  serveScreenSaver();
  const std::vector<std::string> results = callsOnBus(address_, {"on", "on", "on", "off", "off", "on", "off"});
  const std::vector<std::string> expected = {
      std::string(kOn) + " " + kStart,  // the state before the first call
      std::string(kOn) + " " + kOn,
      std::string(kOn) + " " + kOn,
      std::string(kOff) + " " + kOn,
      std::string(kOff) + " " + kOff,
      std::string(kOn) + " " + kOff,
      std::string(kOff) + " " + kOn};
  EXPECT_EQ(results, expected);
  // Repeated calls keep the one inhibit; the second time on takes a new one.
  EXPECT_EQ(screenSaver_.calls(), (std::vector<std::string>{"Inhibit LessonHall / a lesson is running -> 41",
                                                            "UnInhibit 41",
                                                            "Inhibit LessonHall / a lesson is running -> 42",
                                                            "UnInhibit 42"}));
}

TEST_F(KeepAwake, FailsWithoutABusWithoutTheServiceOrWhenItRefusesSoTheFallbackRuns) {
  const QString noBus = "unix:path=" + QString::fromStdString(lumtest::tempHome()) + "/no-such-bus";
  // A failed call changes nothing: the state reported next is the one before it.
  const std::vector<std::string> failing = {std::string(kOn) + " 0", std::string(kOff) + " " + kStart,
                                            std::string(kOn) + " 0"};
  struct Case {
    const char* name;
    bool onBus, service, refuse;
    std::vector<std::string> screenSaverCalls;
  } cases[] = {
      {"no session bus", false, false, false, {}},
      {"a bus without the service", true, false, false, {}},
      // Each call asks again; nothing is held, so nothing is given back.
      {"a refusing service", true, true, true, {"Inhibit refused", "Inhibit refused"}},
  };
  for (const Case& c : cases) {
    if (c.service) serveScreenSaver();
    screenSaver_.refuse = c.refuse;
    EXPECT_EQ(callsOnBus(c.onBus ? address_ : noBus, {"on", "off", "on"}), failing) << c.name;
    EXPECT_EQ(screenSaver_.calls(), c.screenSaverCalls) << c.name;
  }
}

}  // namespace
