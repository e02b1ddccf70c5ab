// The crash reporter: signal handlers that hand the crash to a reporter thread, which asks the crash
// callback for properties and writes the report folder. Only async-signal-safe work happens inside the
// handler; everything else runs on the reporter thread while the crashed thread waits.
#include "crashrpt/crashrpt.h"

#include "platform/datafolder.h"
#include "platform/paths.h"
#include "platform/textconv.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

// C linkage and default visibility let callers find lum_ordinal_export by its plain name even when
// other symbols are hidden.
#define LUM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace crashrpt;

// install saves each one's previous action in g_previous at the same index, and uninstall restores
// it from there.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
// After this, the handler stops waiting and takes the default action whether or not the report is
// done.
constexpr int kReportWaitMs = 30000;  // longest the crashed thread waits for its report

struct CrashMessage {
  // The reporter loop writes a report only for kind 1; any other kind, like the 2 uninstall sends,
  // ends the loop.
  int kind;  // 1 crash, 2 stop
  int signal;
  void* address;
  long thread;
};

struct AttachedFile {
  std::string path;
  std::string description;
};

struct ReporterState {
  std::mutex mutex;
  bool installed = false;
  std::string appName, appVersion, url, reportRoot;
  uint32_t flags = 0;
  uint32_t minidumpType = 0;
  uint32_t screenshotFlags = 0;
  int screenshotQuality = 0;
  std::vector<AttachedFile> files;
  std::vector<std::pair<std::string, std::string>> properties;
  CrashCallback callback = nullptr;
  void* callbackParam = nullptr;
  std::string lastError;
  std::thread reporter;
};

ReporterState& state() {
  static ReporterState* s = new ReporterState;  // never destroyed: a crash may come during exit
  return *s;
}

// What the signal handler reads: plain values written before the handlers are set.
int g_crashPipe[2] = {-1, -1};
// The reporter writes one byte here after each report, which releases the crashed thread's poll.
int g_donePipe[2] = {-1, -1};
// The reporter thread's kernel id, or 0 when none runs; the handler compares against it.
std::atomic<long> g_reporterThread{0};
// The first crashing thread sets this; nothing here clears it, so every later fatal signal skips
// reporting.
std::atomic<bool> g_handling{false};
void* g_frames[kMaxFrames];
// Filled in the handler before the message is written, so the reporter reads them only after the
// message arrives.
int g_frameCount = 0;
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];
// The handler runs on this stack, so a crash caused by an overflowed thread stack can still be
// handled.
std::vector<char> g_alternateStack;

long currentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

void setError(const std::string& text) { state().lastError = text; }

std::string narrow(const wchar_t* text) { return text ? platform::wideToUtf8(text) : std::string(); }

// Keeps each key=value entry on one line: a newline becomes the two characters \n, and a real
// backslash is doubled so it is not read as an escape.
std::string escapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// UTC time; 64 bytes holds both formats used here.
std::string timeStamp(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

void signalHandler(int signal, siginfo_t* info, void*) {
  const long self = currentThreadId();
  // A crash on the reporter thread itself, or a second crash while one is reported, ends the process.
  if (self != g_reporterThread.load() && !g_handling.exchange(true)) {
    // The crashed thread's stack is only visible from that thread. install has already called
    // backtrace once, so nothing is loaded now.
    g_frameCount = ::backtrace(g_frames, kMaxFrames);
    CrashMessage message{1, signal, info ? info->si_addr : nullptr, self};
    // A pipe write this small is atomic. The handler waits only if the whole message was written;
    // otherwise it goes straight to the default action.
    if (::write(g_crashPipe[1], &message, sizeof message) == static_cast<ssize_t>(sizeof message)) {
      pollfd done{g_donePipe[0], POLLIN, 0};
      // A poll interrupted by a signal is restarted; it ends at the done byte or after
      // kReportWaitMs.
      while (::poll(&done, 1, kReportWaitMs) < 0 && errno == EINTR) {
      }
    }
  } else if (self != g_reporterThread.load()) {
    // Another thread crashed while the first one is being reported: wait for the process to end.
    for (;;) ::pause();
  }
  // With the default action back, the raised signal ends the process with its real cause once the
  // handler returns and unblocks it.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

// The folder is the report root joined with the app name ("app" when empty), then "_", the UTC
// time and "_", then the pid.
void writeReport(const CrashMessage& message) {
  ReporterState& s = state();
  std::string folder;
  CrashCallback callback;
  void* callbackParam;
  {
    // Only copies are taken under the lock, so the callback runs unlocked and may itself call
    // addProperty or addFile.
    std::lock_guard<std::mutex> lock(s.mutex);
    folder = platform::joinPath(s.reportRoot, s.appName.empty() ? std::string("app") : s.appName) + "_" +
             timeStamp("%Y%m%d-%H%M%S") + "_" + std::to_string(::getpid());
    callback = s.callback;
    callbackParam = s.callbackParam;
  }
  platform::makeDirectories(folder);
  if (callback) {
    std::wstring wideFolder = platform::utf8ToWide(folder);
    CrashCallbackInfo info{sizeof(CrashCallbackInfo), message.signal, wideFolder.c_str(), callbackParam};
    // A zero answer drops the report: the folder made for it is removed and nothing is written.
    if (callback(&info) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      return;
    }
  }
  // Holding the lock while writing includes what the callback added and keeps other calls from
  // changing the lists mid-write.
  std::lock_guard<std::mutex> lock(s.mutex);
  std::ofstream report(platform::joinPath(folder, "crashinfo.txt"), std::ios::binary);
  report << "[Crash]\n";
  report << "Application=" << escapeValue(s.appName) << "\n";
  report << "Version=" << escapeValue(s.appVersion) << "\n";
  report << "ReportUrl=" << escapeValue(s.url) << "\n";
  report << "Signal=" << message.signal << " " << ::strsignal(message.signal) << "\n";
  char address[32];
  std::snprintf(address, sizeof address, "%p", message.address);
  report << "Address=" << address << "\n";
  report << "Process=" << ::getpid() << "\n";
  report << "Thread=" << message.thread << "\n";
  report << "Time=" << timeStamp("%Y-%m-%dT%H:%M:%SZ") << "\n";
  report << "Flags=" << s.flags << "\n";
  report << "MinidumpType=" << s.minidumpType << "\n";
  report << "Screenshot=" << s.screenshotFlags << "," << s.screenshotQuality << "\n";
  report << "[Properties]\n";
  for (const auto& property : s.properties) {
    report << escapeValue(property.first) << "=" << escapeValue(property.second) << "\n";
  }
  report << "[Files]\n";
  for (const auto& file : s.files) {
    std::string name = std::filesystem::path(file.path).filename().string();
    std::error_code error;
    // Each file is copied under its own file name, so two attached files with one name leave only
    // the later copy.
    std::filesystem::copy_file(file.path, platform::joinPath(folder, name),
                               std::filesystem::copy_options::overwrite_existing, error);
    // A failed copy is still listed, marked "(missing)".
    report << escapeValue(name) << "=" << escapeValue(file.description) << (error ? " (missing)" : "") << "\n";
  }
  report.close();
  std::ofstream stack(platform::joinPath(folder, "stack.txt"), std::ios::binary);
  // backtrace_symbols allocates memory, which is why it runs here rather than in the handler; the
  // array is released with free.
  if (char** symbols = ::backtrace_symbols(g_frames, g_frameCount)) {
    for (int i = 0; i < g_frameCount; ++i) stack << symbols[i] << "\n";
    std::free(symbols);
  }
}

void reporterLoop() {
  // The handler compares this id to recognise a crash on the reporter thread itself.
  g_reporterThread = currentThreadId();
  for (;;) {
    CrashMessage message{};
    ssize_t got = ::read(g_crashPipe[0], &message, sizeof message);
    if (got < 0 && errno == EINTR) continue;
    // A short read, end of file or any kind other than 1 ends the loop.
    if (got != static_cast<ssize_t>(sizeof message) || message.kind != 1) break;
    writeReport(message);
    char done = 1;
    ssize_t ignored = ::write(g_donePipe[1], &done, 1);
    (void)ignored;
  }
  // Afterwards the handler treats no thread as the reporter.
  g_reporterThread = 0;
}

void closePipes() {
  for (int* pipe : {g_crashPipe, g_donePipe}) {
    for (int i = 0; i < 2; ++i) {
      if (pipe[i] >= 0) ::close(pipe[i]);
      // Setting -1 means a second call never closes a number another part of the process reused.
      pipe[i] = -1;
    }
  }
}

int install(const InstallInfo* info) {
  ReporterState& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  // Returns 1 when already installed, 2 for a bad record, 3 when the folder cannot be made and 4
  // when the pipes fail; lastError holds the text.
  if (s.installed) {
    setError("the crash handler is already installed");
    return 1;
  }
  // The size check refuses a record built with another layout of InstallInfo.
  if (!info || info->size != sizeof(InstallInfo)) {
    setError("invalid install information");
    return 2;
  }
  std::string root = info->reportFolder ? narrow(info->reportFolder)
                                        : platform::sharedDataFolder().toStdString() + "crash/";
  if (!platform::makeDirectories(root)) {
    setError("cannot create the report folder " + root);
    return 3;
  }
  // O_CLOEXEC keeps the pipes from passing into programs started with exec.
  if (::pipe2(g_crashPipe, O_CLOEXEC) != 0 || ::pipe2(g_donePipe, O_CLOEXEC) != 0) {
    // If only the second pipe failed, the first is open; closePipes closes whatever was opened.
    closePipes();
    setError(std::string("cannot create the reporter's channel: ") + std::strerror(errno));
    return 4;
  }
  s.appName = narrow(info->appName);
  s.appVersion = narrow(info->appVersion);
  s.url = narrow(info->url);
  s.flags = info->flags;
  s.minidumpType = info->minidumpType;
  s.reportRoot = root;
  // The first call of backtrace loads its unwinder; it must not happen inside the signal handler.
  g_frameCount = ::backtrace(g_frames, kMaxFrames);
  // The reader is started before the handlers are set, so a crash right after install finds it
  // listening.
  s.reporter = std::thread(reporterLoop);

  // The buffer outlives uninstall and is reused by a later install.
  if (g_alternateStack.empty()) g_alternateStack.resize(64 * 1024);
  stack_t alternate{};
  alternate.ss_sp = g_alternateStack.data();
  alternate.ss_size = g_alternateStack.size();
  ::sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_sigaction = signalHandler;
  // SA_SIGINFO supplies the fault address. With the empty mask, only the caught signal itself is
  // blocked during the handler.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    ::sigaction(kFatalSignals[i], &action, &g_previous[i]);
  }
  s.installed = true;
  s.lastError.clear();
  return 0;
}

int uninstall() {
  ReporterState& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.installed) {
    setError("the crash handler is not installed");
    return 1;
  }
  // The old handlers come back first, so no crash reaches signalHandler while the reporter stops.
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  }
  CrashMessage stop{2, 0, nullptr, 0};
  ssize_t ignored = ::write(g_crashPipe[1], &stop, sizeof stop);
  (void)ignored;
  std::thread reporter = std::move(s.reporter);
  s.installed = false;
  // The reporter may be inside writeReport, which takes this mutex, so joining with the lock held
  // could wait forever.
  lock.unlock();
  if (reporter.joinable()) reporter.join();
  lock.lock();
  // The pipes close only after the reporter has exited, so it never reads from a closed
  // descriptor.
  closePipes();
  // Names, URL and flags stay until the next install overwrites them.
  s.files.clear();
  s.properties.clear();
  s.callback = nullptr;
  s.callbackParam = nullptr;
  return 0;
}

// The destination name and flags are ignored; writeReport copies the file under its own name.
int addFile(const wchar_t* path, const wchar_t*, const wchar_t* description, uint32_t) {
  ReporterState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!path || !*path) {
    setError("no file to add");
    return 1;
  }
  s.files.push_back({narrow(path), narrow(description)});
  return 0;
}

int addProperty(const char* name, const char* value) {
  ReporterState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!name || !*name) {
    setError("no property name");
    return 1;
  }
  std::string key = name;
  // A null value is stored as an empty one.
  std::string text = value ? value : "";
  // A known name gets the new value in place, so each name appears once and keeps its first
  // position.
  for (auto& property : s.properties) {
    if (property.first == key) {
      property.second = text;
      return 0;
    }
  }
  s.properties.emplace_back(key, text);
  return 0;
}

// Returns -1 for no buffer; otherwise it copies at most size-1 characters, ends them with a NUL
// and returns the count.
int lastErrorW(wchar_t* buffer, unsigned size) {
  if (!buffer || size == 0) return -1;
  std::wstring text;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    text = platform::utf8ToWide(state().lastError);
  }
  // With size 10 and a 30-character error, 9 characters are copied, buffer[9] becomes NUL and 9 is
  // returned.
  size_t count = std::min<size_t>(text.size(), size - 1);
  std::wmemcpy(buffer, text.data(), count);
  buffer[count] = L'\0';
  return static_cast<int>(count);
}

int lastErrorA(char* buffer, unsigned size) {
  if (!buffer || size == 0) return -1;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    text = state().lastError;
  }
  // Counts UTF-8 bytes, so a cut may fall inside a multi-byte character.
  size_t count = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

// Only stored; writeReport prints them on the Screenshot line as flags,quality.
int screenshot(uint32_t flags, int quality) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().screenshotFlags = flags;
  state().screenshotQuality = quality;
  return 0;
}

// A null callback turns it off; writeReport reads callback and parameter once per report.
int setCrashCallback(CrashCallback callback, void* userParam) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().callback = callback;
  state().callbackParam = userParam;
  return 0;
}

}  // namespace

// Returns the function for an ordinal declared in crashrpt.h, or null for any other; callers cast
// it to the matching function type.
LUM_EXPORT void* lum_ordinal_export(int ordinal) {
  switch (ordinal) {
    case kOrdinalInstall: return reinterpret_cast<void*>(&install);
    case kOrdinalUninstall: return reinterpret_cast<void*>(&uninstall);
    case kOrdinalAddFile: return reinterpret_cast<void*>(&addFile);
    case kOrdinalAddProperty: return reinterpret_cast<void*>(&addProperty);
    case kOrdinalLastErrorW: return reinterpret_cast<void*>(&lastErrorW);
    case kOrdinalLastErrorA: return reinterpret_cast<void*>(&lastErrorA);
    case kOrdinalScreenshot: return reinterpret_cast<void*>(&screenshot);
    case kOrdinalCrashCallback: return reinterpret_cast<void*>(&setCrashCallback);
    default: return nullptr;
  }
}
