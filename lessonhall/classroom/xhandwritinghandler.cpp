/*
 * Keeps the student's handwriting as one file per courseware page. The default constructor
 * delegates with the current lesson's folder, and every constructor creates the folder up front.
 * Pages are written through a text stream, read back as UTF-8, and removed one by one. Clearing
 * the whole folder is left to ComFunction::removeDir.
 */
#include "xhandwritinghandler.h"

#include "comfunction.h"
#include "xglobaldata.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

xHandWritingHandler::xHandWritingHandler(QObject* parent)
    : xHandWritingHandler(ComFunction::handwritingDir() + "/" + XGlobalData::instance()->getLiveIdString(), parent) {}

xHandWritingHandler::xHandWritingHandler(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder) {
  QDir().mkpath(m_folder);
}

// The page number is an integer, so the name never leaves the lesson's folder.
QString xHandWritingHandler::pageFile(int page) const { return QString("%1/%2").arg(m_folder).arg(page); }

void xHandWritingHandler::writePage(int page, const QString& text) {
  QFile file(pageFile(page));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QTextStream stream(&file);
  stream << text;
}

QString xHandWritingHandler::readPage(int page) const {
  QFile file(pageFile(page));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

void xHandWritingHandler::clearPage(int page) {
  const QString name = pageFile(page);
  // A page that has no file is a no-op. The result of the remove is not checked.
  if (QFile::exists(name)) QFile::remove(name);
}

bool xHandWritingHandler::clearAll() { return ComFunction::removeDir(m_folder); }
