#include "speechlinklog.h"

#include "platform/secretmask.h"

#include <ctime>

speechlinkLog& speechlinkLog::instance() {
  // Never destroyed: the log stays open until the process ends and may be written during static
  // destruction of the caller.
  static speechlinkLog* log = new speechlinkLog;
  return *log;
}

bool speechlinkLog::createLogFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_file.open(path);
}

std::string speechlinkLog::escapeLine(const std::string& message) {
  static const char hex[] = "0123456789abcdef";
  std::string line;
  line.reserve(message.size());
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (byte < 0x20 && c != '\t') {
      line += "\\x";
      line += hex[byte >> 4];
      line += hex[byte & 0x0F];
    } else {
      line += c;
    }
  }
  return line;
}

void speechlinkLog::write(const std::string& message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file.isOpen()) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = "[";
  line += stamp;
  line += "] ";
  line += escapeLine(platform::maskSecretsInText(message));
  line += '\n';
  // One write call: the line goes out whole, however long it is.
  m_file.write(line);
}
