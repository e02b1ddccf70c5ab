/*
 * Writes log lines in the engine's format. A LogMessage gathers text in stream_ and, when
 * destroyed, prefixes it with process, thread, time, severity and file(line), then appends the
 * line to the file set by SetLogSettings or to stderr; a fatal message also aborts. SetLogSettings
 * also sets the minimum severity that cef_get_min_log_level reports.
 */
#include "cef/logging.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

std::atomic<int> g_min_severity{LOGSEVERITY_INFO};

std::mutex& fileMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& logFilePath() {
  static std::string path;
  return path;
}

const char* severityName(cef_log_severity_t severity) {
  switch (severity) {
    case LOGSEVERITY_VERBOSE: return "VERBOSE";
    case LOGSEVERITY_INFO: return "INFO";
    case LOGSEVERITY_WARNING: return "WARNING";
    case LOGSEVERITY_ERROR: return "ERROR";
    // Any severity past ERROR is named FATAL.
    default: return "FATAL";
  }
}

const char* baseName(const char* file) {
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

// "[pid:tid:MMDD/hhmmss.mmm:SEVERITY:file(line)] " as the engine's log lines begin.
std::string linePrefix(const char* file, int line, cef_log_severity_t severity) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // Milliseconds within the current second, added to the seconds stamp.
  const long millis = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d%02d/%02d%02d%02d.%03ld", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, millis);
  char prefix[512];
  std::snprintf(prefix, sizeof prefix, "[%d:%ld:%s:%s:%s(%d)] ", static_cast<int>(getpid()),
                static_cast<long>(gettid()), stamp, severityName(severity), baseName(file), line);
  return prefix;
}

void writeLine(const std::string& text) {
  // The lock keeps lines from different threads whole and lets SetLogSettings change the path
  // between lines. Each line reopens the file in append mode, so a file removed meanwhile is
  // recreated on the next line.
  std::lock_guard<std::mutex> lock(fileMutex());
  const std::string& path = logFilePath();
  if (!path.empty()) {
    if (std::FILE* out = std::fopen(path.c_str(), "a")) {
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
      return;
    }
  }
  // With no path set, or when the file cannot be opened, the line goes to stderr.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

int cef_get_min_log_level() { return g_min_severity.load(std::memory_order_relaxed); }

namespace cefstandin {

void SetLogSettings(const std::string& log_file, cef_log_severity_t min_severity) {
  {
    std::lock_guard<std::mutex> lock(fileMutex());
    logFilePath() = log_file;
  }
  g_min_severity.store(min_severity, std::memory_order_relaxed);
}

LogMessage::LogMessage(const char* file, int line, cef_log_severity_t severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::LogMessage(const char* file, int line, const char* failed_condition)
    : file_(file), line_(line), severity_(LOGSEVERITY_FATAL) {
  // A failed check always logs as FATAL, so the destructor aborts after writing.
  stream_ << "Check failed: " << failed_condition << ". ";
}

LogMessage::~LogMessage() {
  std::string text = linePrefix(file_, line_, severity_);
  text += stream_.str();
  text += '\n';
  writeLine(text);
  if (severity_ >= LOGSEVERITY_FATAL) {
    // When a file is set, a fatal line is also copied to stderr before the abort.
    if (!logFilePath().empty()) std::fwrite(text.data(), 1, text.size(), stderr);
    std::abort();
  }
}

}  // namespace cefstandin
