#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers the modal boxes of the process as they come, from a timer of the GUI thread: each box's title,
// icon, text and button labels are kept, then the button labelled as the next scripted answer (else the
// first button) is clicked.
class BoxAnswerer : public QObject {
 public:
  struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
  };

  explicit BoxAnswerer(QStringList answers = {}) : m_answers(std::move(answers)) {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
    m_timer.start();
  }

  QList<Box> boxes;

 private:
  void answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    Box seen{box->windowTitle(), box->text(), box->icon(), {}};
    QAbstractButton* chosen = nullptr;
    const QString wanted = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << button->text();
      if (button->text() == wanted) chosen = button;
    }
    if (!chosen && !box->buttons().isEmpty()) chosen = box->buttons().first();
    boxes << seen;
    if (chosen) chosen->click();
  }

  QStringList m_answers;
  QTimer m_timer;
};
