/*
 * Helpers for benchmarks that run whole programs as children and time them. Child starts a program
 * with its standard output and error merged, and reads both clocks at the start, so elapsedMs and
 * the start marks share one origin. ServiceProgram and VirtualDisplay are Childs that learn their
 * address or display number from the child's own output. bareLoad ties these together: it starts
 * bench_bareload, waits in the event loop for "loaded ok", reads the tree's size while the engine
 * processes still live, stops it, then keeps the start marks made between its start and now.
 */
#include "benchkit.h"

#include "processtree.h"

#include <platform/process.h>
#include <platform/startmarks.h>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace benchkit {

namespace {

// The clock starts at the first call, so only differences between calls mean anything.
qint64 nowNs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.nsecsElapsed();
}

// One new session and one HTTP/1.1 request per call, with a 30 s timeout; any Poco exception or a
// status other than 200 gives an empty string.
std::string request(const QString& baseUrl, const std::string& method, const std::string& path,
                    const std::string& body) {
  try {
    const Poco::URI base(baseUrl.toStdString());
    Poco::Net::HTTPClientSession session(base.getHost(), base.getPort());
    session.setTimeout(Poco::Timespan(30, 0));
    Poco::Net::HTTPRequest out(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
    // A request with an empty body, such as every GET here, carries neither a content type nor a
    // length.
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

// Environment entries are separated by NUL; a process whose environ cannot be read gives an empty
// stream and so false. Only an exact "HOME=<home>" entry matches.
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

// Each variable gets a subfolder named after itself, open to the owner only, and is set in this
// process's environment so that every later child inherits it.
TempHome::TempHome() {
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = dir_.path() + "/" + name;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(name, folder.toUtf8());
  }
}

// The condition is checked before any sleep, so a condition that already holds returns true at
// once. A fresh event loop per step lets timers and posted events run while waiting; the limit can
// be overrun by up to one step plus the condition's own time.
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

// The values come by value, so sorting leaves the caller's alone; e.g. {3, 1, 2, 10} sorts to 1,
// 2, 3, 10 and gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A previous run is stopped and its output dropped first. Merged channels put the startmark lines
// of standard error into output(). Both clocks are read just before the start.
bool Child::start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  stop();
  output_.clear();
  process_.setProcessEnvironment(environment);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  startNs_ = nowNs();
  startMonotonicNs_ = platform::monotonicNanos();
  process_.start(program, arguments);
  return process_.waitForStarted(30000);
}

double Child::elapsedMs() const { return (nowNs() - startNs_) / 1e6; }

// Not const: each call moves what the process has written into output_.
const QByteArray& Child::output() {
  output_ += process_.readAll();
  return output_;
}

// The descendants are listed while the child still lives, because once it dies its children get
// another parent.
void Child::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  const std::vector<lumtest::ProcessRecord> descendants = lumtest::descendantsOf(static_cast<pid_t>(process_.processId()));
  process_.kill();
  process_.waitForFinished(30000);
  for (const lumtest::ProcessRecord& descendant : descendants) {
    if (!lumtest::processEnded(descendant)) ::kill(descendant.pid, SIGKILL);
  }
  // Keeps what the child wrote before it died.
  output_ += process_.readAll();
}

// The lambda returns the trimmed rest of the first output line that begins with the prefix. The
// "rtc relay " line is awaited for up to 60 s, or until the child ends.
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
  // A line counts only once the output holds a newline, so a number still being written is not
  // taken half-way; a later numeric line replaces an earlier one.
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
  // A display platform set by the caller, such as a VirtualDisplay's, is kept.
  if (!environment.contains("QT_QPA_PLATFORM")) environment.insert("QT_QPA_PLATFORM", "offscreen");
  return environment;
}

// Both the full path and the exact HOME must match, so with a TempHome only this run's processes
// are found, detached ones too.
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
  // Polls every 20 ms; whether they ended in time is not reported.
  waitFor([&] { return ownInstances(program).empty(); }, limitMs, 20);
}

// When the start fails, the load keeps ms -1, size 0 and no marks.
BareLoad bareLoad(const QString& url, const QProcessEnvironment& environment, int limitMs) {
  BareLoad load;
  Child bare;
  // It stays until it is ended, so that its size is read with its engine processes still there.
  if (!bare.start(binaryDir() + "/bench_bareload", {url, "--stay"}, environment)) return load;
  waitFor([&] {
    if (bare.output().contains("loaded ok")) load.ms = bare.elapsedMs();
    return load.ms >= 0 || bare.output().contains("loaded failed") || !bare.running();
  }, limitMs);
  // The size is read before stop, while the engine processes are still there.
  if (load.ms >= 0) load.pssMb = treePssMb(bare.pid());
  bare.stop();
  load.marks = startMarks(bare.output(), bare.startMonotonicNs(), monotonicNs());
  return load;
}

int64_t monotonicNs() { return platform::monotonicNanos(); }

std::map<std::string, double> startMarks(const QByteArray& text, int64_t fromNs, int64_t untilNs) {
  static const QRegularExpression mark(QStringLiteral("startmark (\\S+) (\\d+)"));
  std::map<std::string, double> marks;
  QRegularExpressionMatchIterator found = mark.globalMatch(QString::fromUtf8(text));
  while (found.hasNext()) {
    const QRegularExpressionMatch match = found.next();
    const int64_t ns = match.captured(2).toLongLong();
    // Marks outside the window are dropped, so a log holding earlier runs gives only this run's
    // marks. emplace keeps the first mark of a stage. E.g. fromNs 1000000000 and a mark at
    // 1250000000 give 250 ms.
    if (ns < fromNs || ns > untilNs) continue;
    marks.emplace(match.captured(1).toStdString(), (ns - fromNs) / 1e6);
  }
  return marks;
}

QByteArray dailyLogs(const QString& dataHome, const QString& suffix) {
  QByteArray text;
  QDirIterator logs(dataHome + "/DTClass/logs", {"*" + suffix}, QDir::Files);
  while (logs.hasNext()) {
    QFile log(logs.next());
    if (log.open(QIODevice::ReadOnly)) text += log.readAll();
  }
  return text;
}

// Stages are ordered by their medians, with ties broken by name. previous starts at 0, so the
// first stage's step is its own median; medians 10 and 25 print +10.0 and then +15.0.
void StageTable::print(const char* title) const {
  std::map<std::string, std::vector<double>> times;
  for (const auto& run : runs_) {
    for (const auto& [stage, ms] : run) times[stage].push_back(ms);
  }
  std::vector<std::pair<double, std::string>> order;
  for (const auto& [stage, values] : times) order.emplace_back(median(values), stage);
  std::sort(order.begin(), order.end());
  std::printf("%s (median of %zu runs; stages seen in fewer runs say so)\n", title, runs_.size());
  double previous = 0;
  for (const auto& [ms, stage] : order) {
    const size_t seen = times[stage].size();
    std::printf("  %-28s %8.1f ms  +%7.1f ms%s\n", stage.c_str(), ms, ms - previous,
                seen < runs_.size() ? qPrintable(QString("  (in %1 runs)").arg(seen)) : "");
    previous = ms;
  }
}

double treePssMb(qint64 pid) {
  // QProcess reports 0 for a process that is not running.
  if (pid <= 0) return 0;
  std::vector<pid_t> pids = {static_cast<pid_t>(pid)};
  for (const lumtest::ProcessRecord& descendant : lumtest::descendantsOf(static_cast<pid_t>(pid))) {
    pids.push_back(descendant.pid);
  }
  double kb = 0;
  for (pid_t each : pids) {
    std::ifstream rollup("/proc/" + std::to_string(each) + "/smaps_rollup");
    std::string key;
    double value = 0;
    std::string unit;
    // Each token read is a key; a line whose key is not "Pss:" is skipped whole. A file that
    // cannot be opened adds nothing.
    while (rollup >> key) {
      if (key == "Pss:") {
        rollup >> value >> unit;
        kb += value;
        break;
      }
      std::getline(rollup, unit);
    }
  }
  // kB to MB; e.g. 204800 kB gives 200.
  return kb / 1024.0;
}

}  // namespace benchkit
