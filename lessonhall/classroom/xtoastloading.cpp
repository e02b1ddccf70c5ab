/*
 * Builds two dark rounded toast windows on one shared setup: translucent, frameless tool windows
 * that follow a passive window helper, with a scaled fixed size and a white text label.
 * XToastLoading puts an animation holder above the text with stretches between them;
 * XConnectmicLoading holds the text alone. Both start hidden until their owner shows them.
 */
#include "xtoastloading.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/xpassivewindow.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The look both toasts share; returns the column their content goes in.
QVBoxLayout* setUpToast(XBaseStyleWidget* toast, const char* className, QSize designSize, QLabel*& text) {
  // A translucent window lets the rounded corners of the style sheet's background show.
  toast->setAttribute(Qt::WA_TranslucentBackground);
  toast->setWindowFlags(toast->windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
  // A notice: the classroom keeps the focus, and a minimised classroom stays so.
  XPassiveWindow::follow(toast);
  toast->setFixedSize(widgetkit::ratioScale(designSize.width(), designSize.height()));
  // The class selector limits the dark background to the toast itself, so the child labels keep a
  // clear background.
  toast->setStyleSheet(QStringLiteral(".%1{background: rgba(0,0,0,178);border-radius: %2px;}")
                           .arg(QLatin1String(className))
                           .arg(widgetkit::smallRatioScale(7)));
  auto* column = new QVBoxLayout(toast);
  column->setContentsMargins(widgetkit::smallRatioScale(48), widgetkit::smallRatioScale(24),
                             widgetkit::smallRatioScale(48), widgetkit::smallRatioScale(24));
  column->setSpacing(0);
  text = new QLabel(toast);
  text->setStyleSheet(QStringLiteral("font-size: %2px;color: #FFFFFF;").arg(widgetkit::smallRatioScale(16)));
  return column;
}

}  // namespace

XToastLoading::XToastLoading(QWidget* parent) : XBaseStyleWidget(parent) {
  QVBoxLayout* column = setUpToast(this, "XToastLoading", QSize(224, 140), m_text);
  m_holderLayout = new QHBoxLayout();
  m_holderLayout->setContentsMargins(0, 0, 0, 0);
  m_holderLayout->setSpacing(0);
  m_holder = new QWidget(this);
  m_holderLayout->addWidget(m_holder);
  column->addLayout(m_holderLayout);
  // Two stretches around a fixed gap share the spare height, keeping the holder at the top and the
  // text at the bottom.
  column->addStretch();
  column->addSpacing(widgetkit::smallRatioScale(16));
  column->addStretch();
  column->addWidget(m_text);
  hide();
}

void XToastLoading::setText(const QString& text) { m_text->setText(text); }

void XToastLoading::setAnimation(QWidget* animation) {
  if (!animation) return;
  // A null animation is ignored above; the holder takes the animation's current size, so the
  // animation needs its size before this call.
  m_holder->setFixedSize(animation->size());
  animation->setParent(m_holder);
  animation->move(0, 0);
  m_holder->setVisible(true);
  animation->setVisible(true);
}

XConnectmicLoading::XConnectmicLoading(QWidget* parent) : XBaseStyleWidget(parent) {
  QVBoxLayout* column = setUpToast(this, "XConnectmicLoading", QSize(302, 68), m_text);
  column->addWidget(m_text);
  hide();
}

void XConnectmicLoading::setText(const QString& text) { m_text->setText(text); }
