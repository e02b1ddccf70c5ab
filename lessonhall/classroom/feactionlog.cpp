/*
 * Writes the courseware page's daily action log through a held file: the QFile and QTextStream run
 * on the held descriptor, and every line is masked before it is written. When opening fails, write
 * drops the line.
 */
#include "feactionlog.h"

#include "comfunction.h"
#include "platform/secretmask.h"

#include <QDate>
#include <QTextStream>

FrontEndActionLog::FrontEndActionLog() : FrontEndActionLog(ComFunction::logsDir(), QDate::currentDate()) {}

FrontEndActionLog::FrontEndActionLog(const QString& logsFolder, const QDate& day) {
  // If the held file cannot be opened, m_stream stays null, isOpen() is false and every write is
  // dropped.
  if (!m_held.open(QFile::encodeName(fileName(logsFolder, day)).toStdString())) return;
  // The descriptor stays the held file's, closed after the stream and the file object are done with it.
  if (m_file.open(m_held.descriptor(), QIODevice::WriteOnly | QIODevice::Append, QFileDevice::DontCloseHandle)) {
    m_stream = std::make_unique<QTextStream>(&m_file);
  }
}

FrontEndActionLog::~FrontEndActionLog() {
  // Teardown runs stream, then QFile, then held file, because the first two still use the held
  // descriptor.
  m_stream.reset();
  m_file.close();
  m_held.close();
}

QString FrontEndActionLog::fileName(const QString& logsFolder, const QDate& day) {
  // The folder must already end in "/", since no separator is added here.
  return logsFolder + day.toString("yyyy_MM_dd") + "_feaction.log";
}

void FrontEndActionLog::write(const QString& line) {
  if (!m_stream) return;
  *m_stream << QString::fromStdString(platform::maskSecretsInText(line.toStdString())) << Qt::endl;
}
