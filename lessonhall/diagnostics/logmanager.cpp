#include "logmanager.h"

#include "logbrowser.h"
#include "logline.h"

#include "platform/heldfiles.h"
#include "platform/startmarks.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTextCodec>
#include <QTextStream>
#include <QTime>
#include <QVector>

#include <utility>

namespace {

// Guards the manager's stream and the singleton pointer for every thread that logs.
QMutex& logMutex() {
  static QMutex mutex;
  return mutex;
}

LogManager* s_instance = nullptr;
QtMessageHandler s_defaultHandler = nullptr;

// A message raised while this thread is inside the handler (by the file or the window) must not reach
// the lock it already holds.
thread_local bool t_inHandler = false;

// Log windows outlive their manager and are freed when the application object goes away.
QVector<QPointer<LogBrowser>>& leftoverWindows() {
  static QVector<QPointer<LogBrowser>> windows;
  return windows;
}

void deleteLeftoverWindows() {
  for (const auto& window : leftoverWindows()) delete window.data();
  leftoverWindows().clear();
}

void defaultOutput(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (s_defaultHandler) s_defaultHandler(type, context, msg);
}

const char* patternOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "DEBUG   %1,%2; %3\r";
    case QtWarningMsg: return "ERROR   %1,%2; %3\r";
    case QtCriticalMsg: return "CRITICAL   %1,%2; %3\r";
    case QtFatalMsg: return "FATAL   %1,%2; %3\r";
    case QtInfoMsg: return "INFO   %1,%2; %3\r";
  }
  return "INFO   %1,%2; %3\r";
}

}  // namespace

LogManager* LogManager::instance() {
  QMutexLocker lock(&logMutex());
  if (!s_instance) {
    s_instance = new LogManager;
    QtMessageHandler previous = qInstallMessageHandler(logMessageOutput);
    if (previous != logMessageOutput) s_defaultHandler = previous;
  }
  return s_instance;
}

LogManager::LogManager() : m_pWindow(new LogBrowser), m_lineTag("0") {
  m_pWindow->hide();
  if (leftoverWindows().isEmpty()) qAddPostRoutine(deleteLeftoverWindows);
  leftoverWindows().append(m_pWindow);
}

LogManager::~LogManager() = default;

void LogManager::open(int minLevel, int mode, QString path) {
  // The file is opened, and the previous one closed, outside the log's lock: Qt's warnings about a file
  // it cannot use come back through the handler on this thread.
  auto held = std::make_unique<platform::HeldLogFile>();
  QFile* file = nullptr;
  QTextStream* stream = nullptr;
  if (held->open(QFile::encodeName(path).toStdString())) {
    // The descriptor stays the held file's, closed after the stream and the file object are gone.
    file = new QFile;
    if (file->open(held->descriptor(), QIODevice::WriteOnly | QIODevice::Append, QFileDevice::DontCloseHandle)) {
      stream = new QTextStream(file);
      // The local 8-bit code page of this platform.
      stream->setCodec(QTextCodec::codecForName("UTF-8"));
    }
  }
  const bool opened = stream != nullptr;
  QMutexLocker lock(&logMutex());
  m_minLevel = minLevel;
  m_mode = mode;
  m_closing = false;
  std::swap(m_pStream, stream);
  QFile* previous = m_pFile;
  m_pFile = file;
  std::swap(m_heldFile, held);
  lock.unlock();
  delete stream;
  delete previous;
  held.reset();
  if (mode == 3) m_pWindow->show();
  // The start's time marks made before the file was open come in now, later ones as they are made.
  if (mode == 2 && opened) {
    platform::setStartMarkWriter([](const std::string& line) {
      LUM_LOG_INFO("Main", "startMark", __LINE__) << QString::fromStdString(line);
    });
  }
}

void LogManager::release() {
  // Marks made from here on stay in memory (the file is going); taken before the log's lock, which a mark
  // being written holds after the marks' own.
  platform::setStartMarkWriter(nullptr);
  QMutexLocker lock(&logMutex());
  m_closing = true;
  // Hand the messages back to the handler that was there before the log, unless someone has put their
  // own in place since.
  const QtMessageHandler current = qInstallMessageHandler(s_defaultHandler);
  if (current != logMessageOutput) qInstallMessageHandler(current);
  QTextStream* stream = m_pStream;
  QFile* file = m_pFile;
  m_pStream = nullptr;
  m_pFile = nullptr;
  if (s_instance == this) s_instance = nullptr;
  lock.unlock();
  // Nothing reaches the stream any more: a handler call still on its way finds no manager.
  delete stream;
  if (file) file->close();
  delete file;
  // Closed, the log may go with the next clearing of the folder.
  m_heldFile.reset();
  delete this;
}

void LogManager::setMinLevel(int level) { m_minLevel = level; }

void LogManager::logText(int type, const char* text) {
  switch (type) {
    case 0: qDebug("%s", text); break;
    case 1: qWarning("%s", text); break;
    case 2: qCritical("%s", text); break;
    case 3: qFatal("%s", text); break;
    default: break;
  }
}

bool LogManager::isFiltered(const QString& msg) {
  return msg.contains("QFSFileEngine") || msg.startsWith("QPainter::begin") || msg.startsWith("QCssParser");
}

QString LogManager::formatLine(QtMsgType type, const QString& time, const QString& lineTag, const QString& msg) {
  // The message goes in last, so place markers inside it are written as they stand.
  return QString(patternOf(type)).arg(time, 0, QChar(' ')).arg(lineTag, 0, QChar(' ')).arg(msg, 0, QChar(' '));
}

void LogManager::messageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (isFiltered(msg)) return;
  if (static_cast<int>(type) < m_minLevel) return;
  const QString line = formatLine(type, QTime::currentTime().toString("hh:mm:ss zzz"), m_lineTag, msg);
  if (m_mode == 2) {
    if (m_pStream && !m_closing) *m_pStream << line << Qt::endl;
  } else if (m_mode == 3) {
    if (m_pWindow) emit m_pWindow->event_add_log(line);
  }
}

void logMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (t_inHandler) {
    defaultOutput(type, context, msg);
    return;
  }
  t_inHandler = true;
  {
    QMutexLocker lock(&logMutex());
    if (s_instance) {
      s_instance->messageHandler(type, context, msg);
    } else {
      // Released while this message was on its way: it takes Qt's default output like later ones.
      lock.unlock();
      defaultOutput(type, context, msg);
    }
  }
  t_inHandler = false;
}
