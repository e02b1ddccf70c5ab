#include "dotlog.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "sysutil.h"
#include "xlogger.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The process's one logger, made before main runs.
xLogger g_logger;

struct ModuleState {
  std::mutex lifecycle;  // dotLogInit, dotLogUninit and the exit hook run one at a time
  bool started = false;
  bool exitHookInstalled = false;

  std::mutex settings;  // read by the timer thread
  std::wstring uploaderPath;
  std::wstring uploaderArg;
  std::wstring workDir;
  bool appSession = false;
  std::string autoRecordUrl;

  // The uploader last started: a run still busy is not started again, so no batch file goes out twice.
  std::mutex uploaderLock;
  long uploaderPid = -1;                    // a detached run
  std::vector<std::string> uploaderCommand;  // its program and arguments, to know the process again
  bool uploaderWaited = false;               // a run some caller waits for

  std::thread timer;
  std::mutex timerLock;
  std::condition_variable timerWake;
  bool timerStop = true;
};

ModuleState g_state;

void timerLoop(int periodMs) {
  std::unique_lock<std::mutex> lock(g_state.timerLock);
  for (;;) {
    if (g_state.timerWake.wait_for(lock, std::chrono::milliseconds(periodMs), [] { return g_state.timerStop; })) {
      break;
    }
    lock.unlock();
    dotLogRunUploader(false, kDotLogInfinite);
    lock.lock();
  }
}

void stopTimer() {
  if (!g_state.timer.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g_state.timerLock);
    g_state.timerStop = true;
  }
  g_state.timerWake.notify_all();
  if (g_state.timer.get_id() == std::this_thread::get_id()) {
    g_state.timer.detach();
  } else {
    g_state.timer.join();
  }
}

// A detached run is busy while its process still runs with the command it was started with (an ended
// run's id may have gone to another process since).
bool detachedUploaderBusy() {
  return g_state.uploaderPid > 0 && platform::processArguments(g_state.uploaderPid) == g_state.uploaderCommand;
}

std::string autoRecordUrl() {
  std::lock_guard<std::mutex> lock(g_state.settings);
  return g_state.autoRecordUrl;
}

// The classroom ends without dotLogUninit: what is still pending is written here, and the threads
// stop while the objects they use still exist.
void writePendingAtExit() {
  std::lock_guard<std::mutex> lock(g_state.lifecycle);
  if (!g_state.started) return;
  g_logger.shutdown();
  stopTimer();
  g_state.started = false;
}

void installExitHook() {
  if (g_state.exitHookInstalled) return;
  // Objects made after the hook is registered are destroyed before it runs: the GUID generator that
  // names batch files is made now, so it outlives the hook.
  sysutil::formatGuid();
  std::atexit(writePendingAtExit);
  g_state.exitHookInstalled = true;
}

}  // namespace

xLogger& dotLogger() { return g_logger; }

std::wstring dotLogUploaderParameters(const std::wstring& uploaderPath, const std::wstring& uploaderArg) {
  return L"**Entry=EntryPoint**Path=" + uploaderPath + L"**CmdLine= \"" + uploaderArg + L"\"";
}

int dotLogInit(DotLogInitParams params) {
  std::lock_guard<std::mutex> lock(g_state.lifecycle);
  if (g_state.started) return kDotLogAlreadyStarted;
  bool appSession;
  std::string url;
  {
    std::lock_guard<std::mutex> settings(g_state.settings);
    g_state.uploaderPath = params.uploaderPath;
    g_state.uploaderArg = params.uploaderArg;
    g_state.workDir = params.workDir;
    appSession = g_state.appSession;
    url = g_state.autoRecordUrl;
  }
  installExitHook();
  if (g_logger.openShareChannel(params.name, params.uploaderArg, params.flags, params.batchSize) != 0) {
    return kDotLogChannelFailed;
  }
  {
    // The uploader takes the batch files from the folder the logger writes them to.
    std::lock_guard<std::mutex> settings(g_state.settings);
    g_state.uploaderArg = g_logger.batchFolder();
  }
  g_state.started = true;
  if (params.flags & xLogger::kMainMode) {
    {
      std::lock_guard<std::mutex> timerLock(g_state.timerLock);
      g_state.timerStop = false;
    }
    g_state.timer = std::thread(timerLoop, std::max<int>(params.uploadPeriodMs, 1));
  }
  if (appSession) {
    g_logger.reportPreviousSessionEnd();
    g_logger.writeSessionId();
  }
  g_logger.loadSessionId();
  if (appSession) g_logger.appStart(url);
  return kDotLogStarted;
}

int dotLogUninit() {
  std::lock_guard<std::mutex> lock(g_state.lifecycle);
  bool appSession;
  {
    std::lock_guard<std::mutex> settings(g_state.settings);
    appSession = g_state.appSession;
  }
  if (appSession) g_logger.appEnd(autoRecordUrl());
  g_logger.shutdown();
  stopTimer();
  g_state.started = false;
  return 0;
}

int dotLogEvent(const std::string& name, const std::map<std::string, std::string>& content, const std::string& url) {
  return g_logger.log(6, name, content, {}, url);
}

void dotLogSetSessionCheck(bool on) { g_logger.setAutoRecords(on); }

int dotLogRunUploader(bool wait, unsigned timeoutMs) {
  g_logger.flushToFiles();
  if (!g_logger.isMainMode()) return 0;
  std::wstring uploaderPath, uploaderArg, workDir;
  {
    std::lock_guard<std::mutex> settings(g_state.settings);
    uploaderPath = g_state.uploaderPath;
    uploaderArg = g_state.uploaderArg;
    workDir = g_state.workDir;
  }
  const std::string uploader = sysutil::wideToUtf8(uploaderPath);
  if (uploader.empty() || !sysutil::fileExists(uploader)) return 1;
  const std::string program =
      platform::joinPath(sysutil::executableDirectoryUtf8(), platform::programFileName("hostagent.exe"));
  platform::StartOptions options;
  options.workingDirectory = sysutil::wideToUtf8(workDir);
  const std::vector<std::string> arguments{sysutil::wideToUtf8(dotLogUploaderParameters(uploaderPath, uploaderArg))};
  std::unique_lock<std::mutex> runLock(g_state.uploaderLock);
  // The running uploader takes what was just written, or the next run does.
  if (g_state.uploaderWaited || detachedUploaderBusy()) return 0;
  // The launch result is not looked at: the next period tries again.
  if (!wait) {
    g_state.uploaderPid = platform::startDetached(program, arguments, options);
    g_state.uploaderCommand = arguments;
    g_state.uploaderCommand.insert(g_state.uploaderCommand.begin(), program);
    return 0;
  }
  g_state.uploaderWaited = true;
  runLock.unlock();
  platform::runProcess(program, arguments, static_cast<int>(std::min<unsigned>(timeoutMs, INT_MAX)), options);
  runLock.lock();
  g_state.uploaderWaited = false;
  return 0;
}

int dotLogWrite(int type, const std::string& name, const std::map<std::string, std::string>& content,
                const std::map<std::string, std::string>& common, const std::string& url) {
  return g_logger.log(type, name, content, common, url);
}

int dotLogWriteRaw(int type, const std::wstring& text) { return g_logger.writeRecord(type, text); }

int dotLogSetChannelState(bool waiting) { return g_logger.setChannelState(waiting); }

int dotLogSetAppSession(bool on, const std::string& url) {
  std::lock_guard<std::mutex> settings(g_state.settings);
  g_state.appSession = on;
  g_state.autoRecordUrl = url;
  return 0;
}

int dotLogSetCommonParam(const std::string& key, const std::string& value) {
  return g_logger.setCommonParam(key, value);
}

int dotLogRemoveCommonParam(const std::string& key) { return g_logger.removeCommonParam(key); }

void dotLogSetExcludedPages(const std::list<std::string>& pages) { g_logger.setExcludedPages(pages); }

int dotLogViewScreenStart(const std::string& page) { return g_logger.viewScreenStart(page, autoRecordUrl()); }

int dotLogViewScreenEnd(const std::string& page) { return g_logger.viewScreenEnd(page, autoRecordUrl()); }
