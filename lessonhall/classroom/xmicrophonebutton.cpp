/*
 * Draws a microphone glyph in place of the button's own look: a rounded capsule, a cradle arc and
 * a stand line, with a red diagonal stroke while checked. setVolume stores the level and asks for
 * a repaint, and paintEvent fills the capsule from that level only while the button is unchecked.
 */
#include "xmicrophonebutton.h"

#include <QPainter>
#include <QPainterPath>

xMicrophoneButton::xMicrophoneButton(QWidget* parent) : QPushButton(parent) {
  setCheckable(true);
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet("QPushButton{background:transparent;border:none;}");
}

xMicrophoneButton::~xMicrophoneButton() = default;

void xMicrophoneButton::setVolume(int volume) {
  // Values outside 0..255 are clamped, e.g. 300 becomes 255 and -5 becomes 0.
  const int bounded = qBound(0, volume, 255);
  // An unchanged level schedules no repaint.
  if (bounded == m_volume) return;
  m_volume = bounded;
  update();
}

void xMicrophoneButton::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event)
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal w = r.width();
  const qreal h = r.height();
  const QRectF capsule(r.left() + w * 0.35, r.top() + h * 0.1, w * 0.3, h * 0.55);
  const QColor outline = isEnabled() ? QColor(Qt::white) : QColor(160, 160, 160);
  // The volume fills the capsule from the bottom.
  if (!isChecked() && m_volume > 0) {
    QPainterPath clip;
    clip.addRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    p.save();
    p.setClipPath(clip);
    // The fill height scales with the level: a capsule 22 pixels high at volume 128 fills about 11
    // pixels.
    const qreal level = capsule.height() * m_volume / 255.0;
    p.fillRect(QRectF(capsule.left(), capsule.bottom() - level, capsule.width(), level), QColor(0x4c, 0xc7, 0x60));
    p.restore();
  }
  p.setPen(QPen(outline, qMax<qreal>(1.0, w / 16)));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
  // Angles are in sixteenths of a degree: starting at 180 degrees and sweeping 180 draws the lower
  // half of the ellipse.
  p.drawArc(QRectF(r.left() + w * 0.25, r.top() + h * 0.3, w * 0.5, h * 0.45), 180 * 16, 180 * 16);
  p.drawLine(QPointF(r.center().x(), r.top() + h * 0.75), QPointF(r.center().x(), r.top() + h * 0.9));
  if (isChecked()) {
    p.setPen(QPen(QColor(0xf2, 0x5c, 0x54), qMax<qreal>(1.5, w / 12)));
    p.drawLine(QPointF(r.left() + w * 0.2, r.top() + h * 0.1), QPointF(r.right() - w * 0.2, r.bottom() - h * 0.1));
  }
}
