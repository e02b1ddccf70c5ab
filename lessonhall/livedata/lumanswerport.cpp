/*
 * Each port is allocated once and recorded in a list that lasts the whole process. Each forwards
 * answers and log lines under its own lock until close clears its receiver.
 */
#include "lumanswerport.h"

#include "platform/plaintext.h"

#include <cstdarg>

namespace {

// Every port ever opened, reachable until the process ends (also while the core's threads still run
// during the static destruction at exit).
std::mutex& portsMutex() {
  // Never deleted, so no destructor runs for these during exit.
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::vector<LumAnswerPort*>& ports() {
  static auto* all = new std::vector<LumAnswerPort*>;
  return *all;
}

}  // namespace

LumAnswerPort* LumAnswerPort::open(IXHttpNetworkEvent* receiver) {
  auto* port = new LumAnswerPort(receiver);
  std::lock_guard<std::mutex> lock(portsMutex());
  ports().push_back(port);
  return port;
}

void LumAnswerPort::close() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_receiver = nullptr;
}

void LumAnswerPort::onHttpResponse(int handlerId, int errNo, const std::string& data) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_receiver) m_receiver->onHttpResponse(handlerId, errNo, data);
}

void LumAnswerPort::HttpLogging(int level, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  // Formatted before locking. It is passed on through "%s" so that percent signs in the text
  // aren't read as directives by the receiver.
  const std::string text = platform::formatText(format, arguments);
  va_end(arguments);

  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_receiver) m_receiver->HttpLogging(level, "%s", text.c_str());
}
