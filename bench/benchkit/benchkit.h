#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>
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

// The bare engine: bench_bareload (a QWebEngineView and nothing else) started as a child, timed from its
// start to the page's loadFinished; -1 when the load failed or took longer than limitMs.
double bareLoadMs(const QString& url, const QProcessEnvironment& environment, int limitMs = 120000);

}  // namespace benchkit
