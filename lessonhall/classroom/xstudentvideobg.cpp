/*
 * Builds a fixed-size frame from a card holding the seat picture and a thin strip below it,
 * stacked in a gap-free column. setPicture swaps the seat image by number; showOverlay lays a
 * second rendering of that numbered picture over it. The frame's size follows the picture's size
 * at construction.
 */
#include "xstudentvideobg.h"

#include "comfunction.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/ximagebuttons.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Seat picture n is the image name ending in its number, e.g. 3 gives "/videoWidget/pic_3".
QString seatPicture(int n) { return QStringLiteral("/videoWidget/pic_%1").arg(n); }

}  // namespace

XStudentVideoBG::XStudentVideoBG(QWidget* parent) : QFrame(parent) {
  auto* card = new QLabel(this);
  card->setStyleSheet(QStringLiteral(".QLabel{background:rgba(49,13,194,1);}"));
  auto* cardLayout = new QVBoxLayout(card);
  // The card is only a few pixels larger than its picture: the style's default margins would push the
  // picture off its centre and cut its right and bottom edges.
  cardLayout->setContentsMargins(0, 0, 0, 0);
  cardLayout->setAlignment(Qt::AlignCenter);
  m_picture = new XBorderLabel(seatPicture(0), true, card);
  cardLayout->addWidget(m_picture);
  const QSize pictureSize = m_picture->size();
  // The card adds 4 scaled pixels of width and 6 of height around the picture.
  card->setFixedSize(qRound(pictureSize.width() + widgetkit::widthByScreen(4)),
                     static_cast<int>(pictureSize.height() + widgetkit::heightByScreen(6)));

  auto* strip = new QLabel(this);
  strip->setFixedSize(card->width(), qRound(ComFunction::scaledHeight(2)));
  strip->setStyleSheet(QStringLiteral(".QLabel{background:rgba(92,82,253,1);}"));

  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(card);
  column->addWidget(strip);
  setFixedSize(card->width(), qRound(card->height() + ComFunction::scaledHeight(2)));

  // A child of the picture, so it moves with it; sized once here and hidden until shown.
  m_overlay = new QLabel(m_picture);
  m_overlay->resize(m_picture->size());
  m_overlay->hide();
}

void XStudentVideoBG::setPicture(int n) {
  m_pictureNumber = n;
  m_picture->setImagePath(seatPicture(n), true);
}

void XStudentVideoBG::showOverlay(bool on) {
  if (on) {
    // The overlay's image comes from m_pictureNumber when it is shown; a later setPicture does not
    // reach it until showOverlay(true) runs again.
    m_overlay->setStyleSheet(QStringLiteral("border-image:url(\"%1\")")
                                 .arg(widgetkit::instance()->generateCustomImageUrl(seatPicture(m_pictureNumber),
                                                                                     QString(), false, 1)));
    m_overlay->raise();
  }
  m_overlay->setVisible(on);
}

QRect XStudentVideoBG::globalRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }
