#pragma once

#include "platform/heldfiles.h"

#include <QFile>
#include <QString>

#include <memory>

class QDate;
class QTextStream;

// The courseware page's own action log of the day: "logs/<yyyy_MM_dd>_feaction.log" in the data folder,
// appended to, one line per entry, no time or level. When the file cannot be opened, lines are dropped.
// The page writes it for the whole lesson: the file is held and closed on exec (platform::HeldLogFile), so a
// clearing of the logs folder meanwhile (a second launcher's start) leaves it, and the log upload the
// classroom starts has nothing of it open.
class FrontEndActionLog {
 public:
  // The log of today in the data folder.
  FrontEndActionLog();
  // The log of that day in that folder (ending in "/").
  FrontEndActionLog(const QString& logsFolder, const QDate& day);
  ~FrontEndActionLog();
  FrontEndActionLog(const FrontEndActionLog&) = delete;
  FrontEndActionLog& operator=(const FrontEndActionLog&) = delete;

  static QString fileName(const QString& logsFolder, const QDate& day);

  bool isOpen() const { return m_stream != nullptr; }
  // One line, flushed at once. Secrets the page put in it are masked.
  void write(const QString& line);

 private:
  platform::HeldLogFile m_held;
  QFile m_file;
  std::unique_ptr<QTextStream> m_stream;
};
