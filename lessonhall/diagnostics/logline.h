#pragma once

#include <QDebug>

// The head of a diagnostic line: "[ module ][ function ] line", followed by the caller's words, each item
// one blank apart (Qt's automatic spacing) and texts without quotes. The daily log adds level and time.
inline QDebug logLineHead(QDebug debug, const char* module, const char* function, int line) {
  debug.noquote() << "[" << module << "][" << function << "]" << line;
  return debug;
}

#define LUM_LOG_INFO(module, function, line) logLineHead(qInfo(), module, function, line)
#define LUM_LOG_WARNING(module, function, line) logLineHead(qWarning(), module, function, line)
#define LUM_LOG_CRITICAL(module, function, line) logLineHead(qCritical(), module, function, line)
#define LUM_LOG_DEBUG(module, function, line) logLineHead(qDebug(), module, function, line)
