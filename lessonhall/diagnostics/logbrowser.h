#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;

// The log window of the diagnostic mode: every finished log line, and a button that clears them.
class LogBrowser : public QWidget {
  Q_OBJECT

 public:
  explicit LogBrowser(QWidget* parent = nullptr);

  QTextBrowser* textView() const { return m_pTextBrowser; }
  QPushButton* clearButton() const { return m_pBtnClear; }

 signals:
  void event_add_log(QString msg);

 public slots:
  void slot_add_log(QString msg);
  void onBtnClear();

 private:
  QTextBrowser* m_pTextBrowser;
  QPushButton* m_pBtnClear;
};
