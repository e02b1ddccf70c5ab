#include "benchkit.h"

#include "processtree.h"

#include <platform/process.h>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace benchkit {

namespace {

qint64 nowNs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.nsecsElapsed();
}

std::string request(const QString& baseUrl, const std::string& method, const std::string& path,
                    const std::string& body) {
  try {
    const Poco::URI base(baseUrl.toStdString());
    Poco::Net::HTTPClientSession session(base.getHost(), base.getPort());
    session.setTimeout(Poco::Timespan(30, 0));
    Poco::Net::HTTPRequest out(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
    if (!body.empty()) {
      out.setContentType("application/json");
      out.setContentLength(static_cast<std::streamsize>(body.size()));
    }
    session.sendRequest(out) << body;
    Poco::Net::HTTPResponse response;
    std::string text;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), text);
    return response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK ? text : std::string();
  } catch (const Poco::Exception&) {
    return std::string();
  }
}

bool homeIs(long pid, const std::string& home) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string entry;
  while (std::getline(text, entry, '\0')) {
    if (entry == "HOME=" + home) return true;
  }
  return false;
}

}  // namespace

QString binaryDir() { return QCoreApplication::applicationDirPath(); }

TempHome::TempHome() {
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = dir_.path() + "/" + name;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(name, folder.toUtf8());
  }
}

bool waitFor(const std::function<bool()>& condition, int limitMs, int stepMs) {
  QDeadlineTimer deadline(limitMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

bool Child::start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  stop();
  output_.clear();
  process_.setProcessEnvironment(environment);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  startNs_ = nowNs();
  process_.start(program, arguments);
  return process_.waitForStarted(30000);
}

double Child::elapsedMs() const { return (nowNs() - startNs_) / 1e6; }

const QByteArray& Child::output() {
  output_ += process_.readAll();
  return output_;
}

void Child::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  const std::vector<lumtest::ProcessRecord> descendants = lumtest::descendantsOf(static_cast<pid_t>(process_.processId()));
  process_.kill();
  process_.waitForFinished(30000);
  for (const lumtest::ProcessRecord& descendant : descendants) {
    if (!lumtest::processEnded(descendant)) ::kill(descendant.pid, SIGKILL);
  }
  output_ += process_.readAll();
}

bool ServiceProgram::start() {
  if (!child_.start(binaryDir() + "/devservice", {}, QProcessEnvironment::systemEnvironment())) return false;
  const auto line = [this](const char* prefix) {
    for (const QByteArray& each : child_.output().split('\n')) {
      if (each.startsWith(prefix)) return QString::fromUtf8(each.mid(static_cast<int>(qstrlen(prefix)))).trimmed();
    }
    return QString();
  };
  if (!waitFor([&] { return !line("rtc relay ").isEmpty() || !child_.running(); }, 60000)) return false;
  baseUrl_ = line("devservice ");
  relayUrl_ = line("rtc relay ");
  return !baseUrl_.isEmpty() && !relayUrl_.isEmpty();
}

std::string ServiceProgram::get(const std::string& path) const { return request(baseUrl_, "GET", path, ""); }

std::string ServiceProgram::post(const std::string& path, const std::string& json) const {
  return request(baseUrl_, "POST", path, json);
}

bool VirtualDisplay::start() {
  // Xvfb writes the display number it took to the descriptor given, here its standard output.
  if (!child_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset"},
                    QProcessEnvironment::systemEnvironment()))
    return false;
  QString number;
  waitFor([&] {
    const QByteArray output = child_.output();
    for (const QByteArray& line : output.split('\n')) {
      bool ok = false;
      line.trimmed().toInt(&ok);
      if (ok && output.contains('\n')) number = QString::fromUtf8(line.trimmed());
    }
    return !number.isEmpty() || !child_.running();
  }, 30000);
  name_ = number.isEmpty() ? QString() : ":" + number;
  return !name_.isEmpty();
}

QProcessEnvironment engineEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  environment.insert("QT_QUICK_BACKEND", "software");
  if (!environment.contains("QT_QPA_PLATFORM")) environment.insert("QT_QPA_PLATFORM", "offscreen");
  return environment;
}

std::vector<long> ownInstances(const QString& program) {
  std::vector<long> found;
  const std::string path = program.toStdString();
  const std::string home = qEnvironmentVariable("HOME").toStdString();
  for (const platform::ProcessEntry& entry : platform::userProcesses()) {
    if (entry.path == path && homeIs(entry.pid, home)) found.push_back(entry.pid);
  }
  return found;
}

void endOwnInstances(const QString& program, int limitMs) {
  for (long pid : ownInstances(program)) platform::killProcess(pid);
  waitFor([&] { return ownInstances(program).empty(); }, limitMs, 20);
}

double bareLoadMs(const QString& url, const QProcessEnvironment& environment, int limitMs) {
  Child bare;
  if (!bare.start(binaryDir() + "/bench_bareload", {url}, environment)) return -1;
  double loadedMs = -1;
  waitFor([&] {
    if (bare.output().contains("loaded ok")) loadedMs = bare.elapsedMs();
    return loadedMs >= 0 || bare.output().contains("loaded failed") || !bare.running();
  }, limitMs);
  bare.stop();
  return loadedMs;
}

}  // namespace benchkit
