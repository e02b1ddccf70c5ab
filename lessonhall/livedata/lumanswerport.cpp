#include "lumanswerport.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Every port ever opened, reachable until the process ends (also while the core's threads still run
// during the static destruction at exit).
std::mutex& portsMutex() {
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
  std::va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);

  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_receiver) m_receiver->HttpLogging(level, "%s", text.data());
}
