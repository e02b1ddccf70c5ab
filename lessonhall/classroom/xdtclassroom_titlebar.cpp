// The classroom window's bars: the title bar over the page and, in duplex lessons, the seat bar under it.
#include "xdtclassroom.h"

#include "comfunction.h"
#include "xbottomwidget.h"
#include "xglobaldata.h"
#include "xstudenttitlewidget.h"

#include <widgetkit/widgetkit.h>

#include <QGuiApplication>
#include <QMediaPlayer>
#include <QScreen>

namespace {

// Returns 0 when no primary screen exists.
int availableScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().height() : 0;
}

}  // namespace

// Builds the frameless window's title bar, its background, and the page height. The seat bar is
// added only in duplex lessons.
void XDTClassRoom::initTitleBar() {
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint);
  // Quoted, so the program's folder may hold any character a bare url() refuses ("@", blanks, brackets).
  setStyleSheet(QStringLiteral(".XDTClassRoom{border-image:url(%1)}")
                    .arg(QLatin1Char('"') +
                         widgetkit::instance()->generateCustomImageUrl(QStringLiteral("/pic_bg"), QString(), false, 1) +
                         QLatin1Char('"')));
  // Seats are laid out before the page heights are fixed.
  layoutSeats();

  const bool duplex = XGlobalData::instance()->getMediaSdkInfo().duplexMode;
  const int titleHeight = static_cast<int>(ComFunction::scaledHeight(40));
  const int pageAreaHeight = static_cast<int>(ComFunction::scaledHeight(560));
  ui.titleWidget->setFixedHeight(titleHeight);
  // A duplex page gets a fixed scaled 560 so the seat bar fits below it. Otherwise the page takes
  // all the available height under the title.
  ui.docmentWnd->setFixedHeight(duplex ? pageAreaHeight : availableScreenHeight() - titleHeight);

  const XLiveInfo live = XGlobalData::instance()->getLiveInfo();
  m_titleWidget = new xstudentTitleWidget(this);
  m_titleWidget->setTitleMessage(live.unitName, live.diffTime, live.timeStamp);
  m_titleWidget->setAllTime(live.allTime);
  ui.horizontalLayout->addWidget(m_titleWidget);

  // The bean sound player is made only once, even if the bars are built again.
  if (!m_beanSoundPlayer) m_beanSoundPlayer = new QMediaPlayer(this);

  // The title widget's minimise, close, help and barrage buttons are routed to the window's slots.
  connect(m_titleWidget, &xstudentTitleWidget::onSignalMini, this, &QWidget::showMinimized);
  connect(m_titleWidget, &xstudentTitleWidget::onSignalClose, this, &XDTClassRoom::onIsCloseRoom);
  connect(m_titleWidget, &xstudentTitleWidget::onSignalClassHelp, this, &XDTClassRoom::onClassHelp);
  connect(m_titleWidget, &xstudentTitleWidget::onSigBarrage, this, &XDTClassRoom::onBarrageSetting);

  if (duplex) {
    m_bottomWidget = new XBottomWidget();
    m_bottomWidget->setObjectName(QStringLiteral("bottomWidget"));
    // The seat bar takes what is left. Example at scale 1: 1040 available minus 40 for the title
    // and 560 for the page gives 440.
    m_bottomWidget->setFixedHeight(availableScreenHeight() - titleHeight - pageAreaHeight);
    ui.horizontalLayout_5->addWidget(m_bottomWidget);
    m_bottomWidget->show();
    m_bottomWidget->raise();
  }
}
