/*
 * A modal dialog that answers a window-activation message, arriving while the cursor is outside
 * it, with a short geometry pulse. nativeEvent filters and rate-limits the messages and pulse
 * builds the animation. A lock is taken when a pulse starts and released when its animation is
 * destroyed, so only one pulse runs at a time.
 */
#include "widgetkit/lummodaldlg.h"

#include "platform/nativemessage.h"

#include <QCursor>
#include <QPropertyAnimation>

LumModalDlg::LumModalDlg(QWidget* parent) : QDialog(parent) {
  platform::installNativeMessageTranslator();
}

LumModalDlg::~LumModalDlg() {
  // A pulse still running goes first, while the lock it releases is still there.
  delete m_pulse.data();
}

QDateTime LumModalDlg::activationTime() const {
  return QDateTime::currentDateTime();
}

bool LumModalDlg::nativeEvent(const QByteArray& eventType, void* message, long* result) {
  Q_UNUSED(result);
  // Other event types carry records of their own (an X11 event here), not a window message.
  if (eventType != platform::nativeMessageEventType() || !message) return false;
  if (!isModal()) return false;
  // Only activations with the cursor outside the dialog pulse.
  if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos())) return false;
  const auto* msg = static_cast<const platform::NativeMessage*>(message);
  if (msg->message != platform::WM_NCACTIVATE) return false;

  const QDateTime now = activationTime();
  const QDateTime previous = m_lastActivation;
  // The time is kept even when no pulse follows, so a run of messages closer than kQuietMs apart
  // never pulses after its first.
  m_lastActivation = now;
  if (previous.isValid() && previous.msecsTo(now) < kQuietMs) return false;

  if (m_pulseLock.tryLock()) pulse();
  // Always false: Qt handles the message as usual.
  return false;
}

void LumModalDlg::pulse() {
  const QRect g = geometry();
  QRect b(0, 0, g.width() + kGrowth, g.height() + kGrowth);
  b.moveCenter(g.center());
  setMaximumSize(b.size());

  auto* animation = new QPropertyAnimation(this, "geometry", this);
  animation->setObjectName(QStringLiteral("pulseAnimation"));
  animation->setDuration(kPulseMs);
  animation->setStartValue(g);
  animation->setKeyValueAt(0.0, g);
  animation->setKeyValueAt(0.08, b);
  animation->setKeyValueAt(0.09, b);
  animation->setKeyValueAt(0.1, g);
  animation->setKeyValueAt(1.0, g);
  connect(animation, &QObject::destroyed, this, [this] { m_pulseLock.unlock(); });
  m_pulse = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}
