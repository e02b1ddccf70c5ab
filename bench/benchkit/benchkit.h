#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What the benchmarks that start whole programs share: a home of their own, the devservice program as a
// child, timed children, waits that sleep in the event loop, and the bare engine's load of a page as the
// baseline. Needs a Q(Core)Application.
namespace benchkit {

// The folder of the benchmark programs (the build's bin/).
QString binaryDir();

// HOME and the XDG folders in a temporary folder, set in this process's environment so that every child
// inherits them; removed at the end.
class TempHome {
 public:
  TempHome();
  QString path() const { return dir_.path(); }
  QString dataHome() const { return dir_.path() + "/XDG_DATA_HOME"; }
  QString configHome() const { return dir_.path() + "/XDG_CONFIG_HOME"; }
  // Leaves the folder in place (to look at the programs' logs after a failure).
  void keep() { dir_.setAutoRemove(false); }

 private:
  QTemporaryDir dir_;
};

// Sleeps in this thread's event loop between checks (every stepMs) until the condition holds; false
// after limitMs.
bool waitFor(const std::function<bool()>& condition, int limitMs, int stepMs = 10);

double median(std::vector<double> values);

// A program of bin/ started as a child: its output gathered, its time since the start kept.
class Child {
 public:
  Child() = default;
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
  double elapsedMs() const;
  // CLOCK_MONOTONIC at the start, in nanoseconds: the clock of the programs' start marks.
  int64_t startMonotonicNs() const { return startMonotonicNs_; }
  // Everything the child wrote so far (standard output and error).
  const QByteArray& output();
  bool running() const { return process_.state() != QProcess::NotRunning; }
  qint64 pid() const { return process_.processId(); }
  // Kills the child and what it started that is still its descendant.
  void stop();

 private:
  QProcess process_;
  QByteArray output_;
  qint64 startNs_ = 0;
  int64_t startMonotonicNs_ = 0;
};

// The devservice program of bin/ as a child, on free ports; stopped at the end.
class ServiceProgram {
 public:
  bool start();
  QString baseUrl() const { return baseUrl_; }
  QString relayUrl() const { return relayUrl_; }
  // Requests to the service; the answer's body ("" when the request failed).
  std::string get(const std::string& path) const;
  std::string post(const std::string& path, const std::string& json) const;

 private:
  Child child_;
  QString baseUrl_, relayUrl_;
};

// A virtual X display (Xvfb, 1366x768x24) as a child, for programs that need a real display platform (the
// launcher's graphics check); stopped at the end.
class VirtualDisplay {
 public:
  bool start();
  // ":N"
  QString name() const { return name_; }

 private:
  Child child_;
  QString name_;
};

// This process's environment plus the variables the engine needs in a benchmark run as root: no sandbox,
// the software scene graph, and the off-screen platform unless a display platform is chosen already.
QProcessEnvironment engineEnvironment();

// Ids of the running processes of the program (full path) whose HOME is this process's HOME: the
// benchmark's own, also those started detached.
std::vector<long> ownInstances(const QString& program);
// Ends them and waits until they are gone (at most limitMs).
void endOwnInstances(const QString& program, int limitMs = 20000);

// CLOCK_MONOTONIC now, in nanoseconds.
int64_t monotonicNs();

// The programs' start marks ("startmark <stage> <nanoseconds of CLOCK_MONOTONIC>" lines, from standard error
// or a daily log) made from fromNs to untilNs, each as milliseconds after fromNs; the first of each stage.
std::map<std::string, double> startMarks(const QByteArray& text, int64_t fromNs, int64_t untilNs);
// The daily logs of the programs under the data folder ("<data>/DTClass/logs/*<suffix>"), joined.
QByteArray dailyLogs(const QString& dataHome, const QString& suffix);

// The stages of several runs: prints each stage's median, in the order the stages happen, with the time
// since the stage before.
class StageTable {
 public:
  void add(const std::map<std::string, double>& marks) { runs_.push_back(marks); }
  void print(const char* title) const;

 private:
  std::vector<std::map<std::string, double>> runs_;
};

// The proportional set size of a process and all its descendants, in MB (0 when it is gone).
double treePssMb(qint64 pid);

// The bare engine: bench_bareload (a QWebEngineView and nothing else) started as a child, timed from its
// start to the page's loadFinished: its time (-1 when the load failed or took longer than limitMs), the
// proportional set size of bench_bareload with its engine processes at loadFinished, and the view's start
// marks (ms after its start; the environment should carry LUM_START_MARKS=stderr for them).
struct BareLoad {
  double ms = -1;
  double pssMb = 0;
  std::map<std::string, double> marks;
};
BareLoad bareLoad(const QString& url, const QProcessEnvironment& environment, int limitMs);

}  // namespace benchkit
