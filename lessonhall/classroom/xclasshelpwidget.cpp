/*
 * Shows the help pop-up as a frameless, translucent top-level window that paints a scaled
 * background picture and carries one image button. A click on the button hides the pop-up, asks
 * for the classroom to be reloaded and then closes it.
 */
#include "xclasshelpwidget.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/ximagebuttons.h>
#include <widgetkit/xwindowshape.h>

#include <QPainter>

// No parent is passed, so with the Popup flag this becomes a window of its own, which Qt closes
// when the user clicks outside it.
XClassHelpWidget::XClassHelpWidget(QWidget* parent) : QWidget(nullptr) {
  Q_UNUSED(parent);
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
  setWindowOpacity(1.0);
  setAttribute(Qt::WA_TranslucentBackground);
  XDrawnShape::follow(this);
  resize(static_cast<int>(widgetkit::widthByScreen(334)), static_cast<int>(widgetkit::heightByScreen(204)));
  widgetkit* settings = widgetkit::instance();
  const int multiple = settings->imageMultiple();
  const QString background =
      settings->generateCustomImageUrl2(QStringLiteral("/classHelpWidget/pic_tc"), QString(), true, 1);
  // Scaled to the widget's size times the image multiple, with aspect ratio ignored; a file that
  // cannot be read leaves a null image, which is reported.
  m_background = QImage(background).scaled(width() * multiple, height() * multiple, Qt::IgnoreAspectRatio);
  if (m_background.isNull()) widgetkit::reportMissingPicture(background);
  m_button = new XBorderImage(QStringLiteral("/classHelpWidget/button_csjj"), this);
  m_button->setObjectName(QStringLiteral("button_csjj"));
  m_button->setCursor(Qt::PointingHandCursor);
  m_button->move(static_cast<int>(widgetkit::widthByScreen(180)), static_cast<int>(widgetkit::heightByScreen(150)));
  connect(m_button, &XBorderImage::imageClicked, this, &XClassHelpWidget::onImageClicked);
}

void XClassHelpWidget::onImageClicked() {
  hide();
  emit reloadClassroom();
  close();
}

void XClassHelpWidget::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  QPainter painter(this);
  painter.drawImage(0, 0, m_background);
}
