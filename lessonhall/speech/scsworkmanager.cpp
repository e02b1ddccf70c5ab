/*
 * Turns the speech connection's events into Qt signals and sends the login when the connection
 * opens. The GUI thread stores the evaluation's reference text and type under m_lock. On the
 * connection's thread, on_scs_connect reads them, builds a time-stamped token and login, and
 * queues the login through NetworkManager before emitting connect. Received texts, log lines and
 * disconnects are re-emitted as signals.
 */
#include "scsworkmanager.h"

#include "evaluationlogin.h"
#include "logline.h"
#include "networkmanager.h"
#include "speechsettings.h"

#include <platform/maskedtext.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

ScsworkManager* ScsworkManager::instance() {
  // The function-local static is initialised once, even when first calls race, and the object is
  // never deleted.
  static ScsworkManager* manager = new ScsworkManager;  // lives as long as the process
  return manager;
}

void ScsworkManager::setEvaluation(const std::string& refText, int speechType) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_refText = refText;
  m_speechType = speechType;
}

bool ScsworkManager::connectToscs(const std::string& url) {
  LUM_LOG_INFO("Speech", "connectToscs", __LINE__) << "connectToscs,url = " + platform::maskedForLog(QString::fromStdString(url));
  return NetworkManager::instance(this)->connect(url);
}

void ScsworkManager::sendMessage(const std::string& text) {
  LUM_LOG_INFO("Speech", "sendMessage", __LINE__) << "send msg: " + QString::fromStdString(text);
  NetworkManager::instance(this)->sendText(text);
}

void ScsworkManager::logStop() { LUM_LOG_INFO("Speech", "stop", __LINE__) << "stop"; }

void ScsworkManager::on_scs_connect() {
  LUM_LOG_INFO("Speech", "on_scs_connect", __LINE__) << "on_scs_connect";
  std::string refText;
  int speechType = 0;
  {
    // The values are copied under the lock and the token is built outside it, so setEvaluation on
    // the GUI thread waits only for the copy.
    std::lock_guard<std::mutex> lock(m_lock);
    refText = m_refText;
    speechType = m_speechType;
  }
  // The token's plain text carries the current time as std::time gives it, in whole seconds, so
  // each connect makes a different token.
  const std::string plain = evaluationlogin::tokenPlainText(refText, static_cast<long long>(std::time(nullptr)));
  const std::string token = evaluationlogin::encryptToken(plain, speechsettings::evaluationKey());
  const std::string login = evaluationlogin::loginMessage(token, refText, speechType);
  LUM_LOG_INFO("Speech", "on_scs_connect", __LINE__)
      << "send connect data, " + QString::fromStdString(evaluationlogin::loggableLogin(login, token));
  // The login is queued before connect is emitted, so it goes out ahead of anything sent in
  // reaction to that signal.
  NetworkManager::instance(this)->sendText(login);
  emit connect();
}

void ScsworkManager::on_scs_disconnect() {
  LUM_LOG_INFO("Speech", "on_scs_disconnect", __LINE__) << "on_scs_disconnect";
  emit disconnect();
}

void ScsworkManager::on_scs_message(std::string text) { emit result(QString::fromUtf8(text.data(), static_cast<int>(text.size()))); }

void ScsworkManager::on_scs_delay(int delayMs) { (void)delayMs; }

void ScsworkManager::on_scs_log(const char* format, ...) {
  char buffer[2048];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf stops at 2047 characters and ends the buffer with a NUL, so a longer message is cut
  // short rather than overrunning.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  emit log(QString::fromUtf8(buffer));
}
