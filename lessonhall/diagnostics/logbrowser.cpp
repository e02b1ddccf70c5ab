/*
 * Builds the log window: a text view that fills the top and a clear button on the right of a row
 * below it. Lines reach the view through the widget's own event_add_log signal.
 */
#include "logbrowser.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

LogBrowser::LogBrowser(QWidget* parent)
    : QWidget(parent), m_pTextBrowser(new QTextBrowser(this)), m_pBtnClear(new QPushButton("清除", this)) {
  resize(400, 300);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_pTextBrowser);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->setContentsMargins(0, 0, 10, 10);
  row->addStretch();
  row->addWidget(m_pBtnClear);
  column->addLayout(row);
  connect(m_pBtnClear, &QPushButton::clicked, this, &LogBrowser::onBtnClear);
  // Emitting the widget's own signal lets any thread add a line. Qt's automatic connection queues
  // the slot call to the widget's thread when the emitter is elsewhere.
  connect(this, &LogBrowser::event_add_log, this, &LogBrowser::slot_add_log);
}

void LogBrowser::slot_add_log(QString msg) { m_pTextBrowser->append(msg); }

void LogBrowser::onBtnClear() { m_pTextBrowser->clear(); }
