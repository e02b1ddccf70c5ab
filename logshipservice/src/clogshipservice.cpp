#include "clogshipservice.h"

#include "platform/registry.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

const char kSettingsKey[] = "HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings";

}  // namespace

CLogShipService::CLogShipService(QWidget* parent) : QWidget(parent) {
  setObjectName("CLogShipServiceClass");
  resize(887, 389);
  const char* const editNames[] = {"cookie", "uid", "httphost", "coursid", "lessonid"};
  int y = 10;
  for (const char* name : editNames) {
    auto* edit = new QLineEdit(QString::fromLatin1(name), this);
    edit->setObjectName(name);
    edit->setGeometry(10, y, 300, 24);
    y += 30;
  }
  auto* done = new QPushButton("PushButton", this);
  done->setObjectName("pbDone");
  done->setGeometry(10, y, 100, 28);
  connect(done, &QPushButton::clicked, this, &CLogShipService::DoneSlot);
  m_textEdit = new QTextEdit(this);
  m_textEdit->setObjectName("textEdit");
  m_textEdit->setReadOnly(true);
  m_textEdit->setGeometry(320, 10, 557, 369);
  setWindowTitle("log_ship_service");
  setWindowIcon(QIcon(":/CLogShipService/icon.ico"));
}

void CLogShipService::printLog(QString text) { m_textEdit->append(text); }

void CLogShipService::DoneSlot() {}

void CLogShipService::UploadSuccesSlot(bool result) {
  // The first outcome ends the run; a later one (the report answering after a failed upload) must not
  // overwrite it.
  if (m_resultWritten) return;
  m_resultWritten = true;
  auto settings = platform::openRegistryKey(kSettingsKey);
  settings->setValue("Delog", result);
  settings->sync();
  qDebug() << "Delog" << result;
  // Queued, so that an outcome that came before the event loop started still ends it.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
