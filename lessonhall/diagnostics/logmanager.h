#pragma once

#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "logbrowser.h"

class QFile;
class QTextStream;

namespace platform {
class HeldLogFile;
}

// The process-wide Qt message handler: filters messages and writes each as one line of the daily log
// file (mode 2) or shows it in the log window (mode 3); mode 1 drops everything. The open file is held
// and closed on exec (platform::HeldLogFile), so the log upload after class leaves a log that its program
// still writes.
class LogManager {
 public:
  static LogManager* instance();

  void open(int minLevel, int mode, QString path);
  // Closes the file and forgets the manager. Lines raised before it returns are written whole; later
  // ones take Qt's default output. Safe to call more than once.
  void release();
  void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
  void setMinLevel(int level);
  static void logText(int type, const char* text);

  LogBrowser* window() const { return m_pWindow; }

  // The line written for a message at a given time of day (without the line feed the file adds).
  static QString formatLine(QtMsgType type, const QString& time, const QString& lineTag, const QString& msg);
  // Whether a message is dropped before formatting, whatever its level.
  static bool isFiltered(const QString& msg);

 private:
  LogManager();
  ~LogManager();
  LogManager(const LogManager&) = delete;
  LogManager& operator=(const LogManager&) = delete;

  QFile* m_pFile = nullptr;
  std::unique_ptr<platform::HeldLogFile> m_heldFile;
  QTextStream* m_pStream = nullptr;
  bool m_closing = false;
  int m_minLevel = 1;
  int m_mode = 3;
  QPointer<LogBrowser> m_pWindow;  // freed with the application object, possibly before the manager
  QString m_lineTag;
};

void logMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& msg);
