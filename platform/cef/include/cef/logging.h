#pragma once

#include <sstream>
#include <string>

// The engine's logging as the browser library writes it: LOG(INFO) << ...; lines below the minimum
// level cost only the level check. Lines go to the log file the context settings name (the browser log),
// or to standard error before one is set. A failed CHECK writes "Check failed: <condition>. " and the
// message, then aborts.
typedef int cef_log_severity_t;
const cef_log_severity_t LOGSEVERITY_VERBOSE = -1;
const cef_log_severity_t LOGSEVERITY_INFO = 0;
const cef_log_severity_t LOGSEVERITY_WARNING = 1;
const cef_log_severity_t LOGSEVERITY_ERROR = 2;
const cef_log_severity_t LOGSEVERITY_FATAL = 3;
const cef_log_severity_t LOGSEVERITY_DISABLE = 99;

// The lowest severity that is written (INFO unless the context settings say otherwise).
int cef_get_min_log_level();

namespace cefstandin {

// Sets where lines go and from which severity on; an empty path means standard error. Any thread.
void SetLogSettings(const std::string& log_file, cef_log_severity_t min_severity);

class LogMessage {
 public:
  LogMessage(const char* file, int line, cef_log_severity_t severity);
  LogMessage(const char* file, int line, const char* failed_condition);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  cef_log_severity_t severity_;
  std::ostringstream stream_;
};

// Swallows the stream expression of a line that is not written.
struct LogVoidify {
  void operator&(std::ostream&) {}
};

}  // namespace cefstandin

#define LUM_CEF_SEVERITY_INFO LOGSEVERITY_INFO
#define LUM_CEF_SEVERITY_WARNING LOGSEVERITY_WARNING
#define LUM_CEF_SEVERITY_ERROR LOGSEVERITY_ERROR
#define LUM_CEF_SEVERITY_FATAL LOGSEVERITY_FATAL
#define LUM_CEF_SEVERITY_VERBOSE LOGSEVERITY_VERBOSE

#define LOG_IS_ON(severity) (LUM_CEF_SEVERITY_##severity >= cef_get_min_log_level())

#define LOG(severity)                  \
  !LOG_IS_ON(severity) ? (void)0       \
                       : ::cefstandin::LogVoidify() & \
                             ::cefstandin::LogMessage(__FILE__, __LINE__, LUM_CEF_SEVERITY_##severity).stream()

#define LOG_IF(severity, condition)                                  \
  !(LOG_IS_ON(severity) && (condition)) ? (void)0                    \
                                        : ::cefstandin::LogVoidify() & \
                                              ::cefstandin::LogMessage(__FILE__, __LINE__, LUM_CEF_SEVERITY_##severity).stream()

#define CHECK(condition)                   \
  (condition) ? (void)0                    \
              : ::cefstandin::LogVoidify() & ::cefstandin::LogMessage(__FILE__, __LINE__, #condition).stream()

#ifdef NDEBUG
#define DCHECK(condition) \
  while (false) CHECK(condition)
#else
#define DCHECK(condition) CHECK(condition)
#endif
