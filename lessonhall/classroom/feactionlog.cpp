#include "feactionlog.h"

#include "comfunction.h"
#include "platform/secretmask.h"

#include <QDate>
#include <QTextStream>

FrontEndActionLog::FrontEndActionLog() : FrontEndActionLog(ComFunction::logsDir(), QDate::currentDate()) {}

FrontEndActionLog::FrontEndActionLog(const QString& logsFolder, const QDate& day) : m_file(fileName(logsFolder, day)) {
  if (m_file.open(QIODevice::WriteOnly | QIODevice::Append)) m_stream = std::make_unique<QTextStream>(&m_file);
}

FrontEndActionLog::~FrontEndActionLog() {
  m_stream.reset();
  m_file.close();
}

QString FrontEndActionLog::fileName(const QString& logsFolder, const QDate& day) {
  return logsFolder + day.toString("yyyy_MM_dd") + "_feaction.log";
}

void FrontEndActionLog::write(const QString& line) {
  if (!m_stream) return;
  *m_stream << QString::fromStdString(platform::maskSecretsInText(line.toStdString())) << Qt::endl;
}
