/*
 * Builds a frameless tool window that paints a translucent black cover over its whole area, with a
 * fixed-size frame held in the middle of a 3x3 grid by expanding spacers. One content widget at a
 * time is reparented into that frame. The showContent variants size the frame, place the content
 * and show the cover; showOpaque turns off translucency instead. The content is held through a
 * QPointer, so a deleted one reads as null, and each placement replaces the record of the previous
 * one.
 */
#include "cshadewidget.h"

#include "lobbypictures.h"

#include <widgetkit/xwindowshape.h>

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSpacerItem>

namespace lobby {

CShadeWidget::CShadeWidget(QWidget* parent) : QWidget(parent) {
  lobbyInitPictures();
  setObjectName(QStringLiteral("CShadeWidget"));
  resize(790, 534);
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  m_frame = new QFrame(this);
  m_frame->setObjectName(QStringLiteral("fmShade"));
  m_frame->setFrameShape(QFrame::NoFrame);
  m_frame->setFrameShadow(QFrame::Raised);
  auto* inner = new QGridLayout(m_frame);
  inner->setObjectName(QStringLiteral("gridLayout_2"));
  inner->setSpacing(0);
  inner->setContentsMargins(0, 0, 0, 0);
  // The four expanding spacers around cell (1, 1) split the free space evenly, so the frame stays
  // centred whatever size the cover has.
  grid->addItem(new QSpacerItem(20, 238, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
  grid->addItem(new QSpacerItem(366, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
  grid->addWidget(m_frame, 1, 1);
  grid->addItem(new QSpacerItem(365, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
  grid->addItem(new QSpacerItem(20, 237, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);

  setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  // Uncomposed, its darkness would be black: the cover shows its framed content alone.
  XDrawnShape::follow(this, m_frame);
  hide();
  // Starts out covering the primary screen; with no screen the initial 790 x 534 size stays.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
}

void CShadeWidget::placeContent(QWidget* content, int x, int y) {
  content->setParent(m_frame);
  content->move(x, y);
  content->show();
  m_content = content;
}

void CShadeWidget::styleFrameFrom(QWidget* content) {
  const QColor color = content->palette().color(QPalette::Window);
  // The frame's fill takes the content's window colour, with the alpha fixed at 0.
  m_frame->setStyleSheet(QStringLiteral("QFrame#fmShade {background-color: rgb(%1, %2, %3, %4);}")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(0));
}

void CShadeWidget::showContent(QWidget* content, int w, int h) {
  m_frame->setFixedSize(w, h);
  m_frame->show();
  if (content) {
    // Centring example: a 400 x 300 frame with a 300 x 200 content puts it at (50, 50); a content
    // larger than the frame gets negative offsets.
    placeContent(content, (w - content->width()) / 2, (h - content->height()) / 2);
    styleFrameFrom(content);
  }
  setStyleSheet(QStringLiteral("border-image:url(:/title/Resources/title/bg_2.png)"));
  show();
}

void CShadeWidget::showContent(QWidget* content) {
  // A previous content that was wired to the shade is let go; one that was not stays where it is.
  if (m_content && m_content != content && disconnect(m_content, nullptr, this, nullptr)) {
    m_content->setParent(nullptr);
    m_content->hide();
  }
  if (content) {
    m_frame->setFixedSize(content->size());
    placeContent(content, 0, 0);
    styleFrameFrom(content);
    m_frame->show();
  } else {
    m_frame->hide();
  }
  // Without a parent the cover keeps its current position.
  if (parentWidget()) move(parentWidget()->geometry().topLeft());
  setStyleSheet(QStringLiteral("background-image:url()"));
  show();
}

void CShadeWidget::resizeFrame(int w, int h) {
  m_frame->setFixedSize(w, h);
  if (m_content) m_content->move(0, 0);
}

void CShadeWidget::showOpaque(QWidget* content) {
  setAttribute(Qt::WA_TranslucentBackground, false);
  if (content) placeContent(content, content->x(), content->y());
  show();
}

void CShadeWidget::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  QPainter painter(this);
  painter.setPen(Qt::transparent);
  // Alpha 178 of 255 darkens by about 70 percent; the transparent pen draws the rectangle without
  // an outline.
  painter.setBrush(QColor(0, 0, 0, 178));
  painter.drawRect(rect());
}

}  // namespace lobby
