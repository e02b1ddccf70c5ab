#pragma once

#include "platform/heldfiles.h"

#include <mutex>
#include <string>

// The library's own diagnostic log: "[yyyy-mm-dd hh:mm:ss] message" lines, each written with one write
// and flushed at once. Until a file is open, lines are dropped. The file stays open for the process's life:
// held and closed on exec (platform::HeldLogFile), so a clearing of its folder leaves it and programs the
// host starts have nothing of it open.
class speechlinkLog {
 public:
  static speechlinkLog& instance();

  // Opens (creates or appends to) the file and switches the log to it; the previous file stays in use
  // when the new one cannot be opened. False in that case.
  bool createLogFile(const std::string& path);
  // Secrets the message names are masked, and line breaks and other control characters are written
  // escaped, so that one call is one line.
  void write(const std::string& message);

  // The message as it goes into a line: control characters escaped.
  static std::string escapeLine(const std::string& message);

 private:
  speechlinkLog() = default;

  std::mutex m_mutex;
  platform::HeldLogFile m_file;
};

// One line in the library's log.
inline void logLine(const std::string& message) { speechlinkLog::instance().write(message); }
