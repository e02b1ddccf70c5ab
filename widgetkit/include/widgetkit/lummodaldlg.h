#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QDateTime>
#include <QDialog>
#include <QMutex>
#include <QPointer>

class QPropertyAnimation;

// A modal dialog that pulses its frame outward when the user clicks outside it, that is when a
// WM_NCACTIVATE arrives while the pointer is away from it. Activations closer than 180 ms to the
// previous one are dropped, and a pulse (1000 ms) runs to its end before the next can start.
class WIDGETKIT_EXPORT LumModalDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kQuietMs = 180;
  static constexpr int kPulseMs = 1000;
  static constexpr int kGrowth = 14;

  explicit LumModalDlg(QWidget* parent = nullptr);
  ~LumModalDlg() override;

 protected:
  // Never consumes a message.
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
  // The time an activation is stamped with.
  virtual QDateTime activationTime() const;

 private:
  void pulse();

  QDateTime m_lastActivation;
  QMutex m_pulseLock;
  QPointer<QPropertyAnimation> m_pulse;
};
