#pragma once

#include <QWidget>

class QTextEdit;

// The program's window. It is never seen: it carries the event loop and a text view of what the
// upload did, and writes the outcome to the registry when the upload ends.
class CLogShipService : public QWidget {
  Q_OBJECT

 public:
  explicit CLogShipService(QWidget* parent = nullptr);

 public slots:
  void printLog(QString text);
  void DoneSlot();
  void UploadSuccesSlot(bool result);

 private:
  QTextEdit* m_textEdit = nullptr;
  bool m_resultWritten = false;
};
