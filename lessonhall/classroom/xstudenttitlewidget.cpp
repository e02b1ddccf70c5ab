#include "xstudenttitlewidget.h"

#include "geosobserverscheduler.h"
#include "logline.h"
#include "xglobaldata.h"
#include "xstudenttitlewidgetui.h"

#include <QDateTime>
#include <QTime>
#include <QTimer>

xstudentTitleWidget::xstudentTitleWidget(QWidget* parent) : QLabel(parent) {
  m_ui = new xstudentTitleWidgetUI(this);
  // The strip keeps the width it was given for the screen, outside any layout, with the window buttons at
  // its right end: in the window's layout the bar asks for that width, so the window (and a window
  // manager resizing it) stops where the buttons are still inside. The strip is scaled to the available
  // desktop, so a window of this width still fits there.
  setMinimumWidth(m_ui->width());
  connect(m_ui, &xstudentTitleWidgetUI::onBtnClose, this, &xstudentTitleWidget::onClose);
  connect(m_ui, qOverload<int, int>(&xstudentTitleWidgetUI::onBtnHelp), this, &xstudentTitleWidget::onBtnHelp);
  connect(m_ui, &xstudentTitleWidgetUI::onBtnMin, this, &xstudentTitleWidget::onSignalMini);
  connect(m_ui, &xstudentTitleWidgetUI::onBtnBarrage, this, &xstudentTitleWidget::onSigBarrage);
  m_timer = new QTimer(this);
  m_timer->setObjectName(QStringLiteral("clockTimer"));
  connect(m_timer, &QTimer::timeout, this, &xstudentTitleWidget::onTimeOut);
  m_timer->start(1000);
  m_clock = new QTime(0, 0, 0);
  m_ui->show();
}

xstudentTitleWidget::~xstudentTitleWidget() { delete m_clock; }

namespace {

// The clock shows a time of day: seconds of any size within one day, as QTime::addSecs takes an int.
int secondsWithinADay(qint64 seconds) { return static_cast<int>(seconds % 86400); }

}  // namespace

qint64 xstudentTitleWidget::currentSeconds() const { return QDateTime::currentSecsSinceEpoch(); }

void xstudentTitleWidget::setTitleMessage(QString title, int diffTime, qint64 timeStamp) {
  if (!title.isEmpty()) m_ui->setTitle(title);
  // The service's stamp counts in 32 bits here, as the seconds of the epoch do; the sum wraps as such.
  const quint32 sum = static_cast<quint32>(currentSeconds()) - static_cast<quint32>(timeStamp) +
                      static_cast<quint32>(diffTime);
  m_counter = static_cast<qint32>(sum);
  if (diffTime < 0) {
    *m_clock = QTime(0, 0, 0).addSecs(secondsWithinADay(-m_counter));
    publishTimeState(0);
  } else {
    *m_clock = QTime(0, 0, 0).addSecs(secondsWithinADay(m_counter));
    publishTimeState(1);
    m_notStarted = false;
  }
  LUM_LOG_INFO("xstudentTitleWidget", "setTitleMessage", __LINE__) << title << "diffTime = " << m_counter;
}

void xstudentTitleWidget::setAllTime(int seconds) {
  if (seconds > 0) m_allTime = seconds;
}

void xstudentTitleWidget::onClose() { emit onSignalClose(true); }

void xstudentTitleWidget::onBtnHelp(int x, int y) { emit onSignalClassHelp(x, y); }

void xstudentTitleWidget::onTimeOut() {
  ++m_counter;
  const QString minutes = QString::number(m_allTime / 60);
  if (m_counter > 0) {
    *m_clock = m_clock->addSecs(1);
    m_ui->setTimeText(QStringLiteral("课节时长：%1分钟 | 已上课：").arg(minutes) + m_clock->toString(QStringLiteral("hh:mm")));
    if (m_notStarted) {
      publishTimeState(1);
      m_notStarted = false;
    }
  } else {
    *m_clock = m_clock->addSecs(-1);
    m_ui->setTimeText(QStringLiteral("课节时长：%1分钟 | 距上课：").arg(minutes) + m_clock->toString(QStringLiteral("hh:mm")));
  }
  if (m_counter % 5 == 0) {
    const XGlobalData* data = XGlobalData::instance();
    m_ui->updateSignal(data->scsConnected != 0, data->scsQualityLevel);
  }
}

void xstudentTitleWidget::publishTimeState(int state) {
  eosPublish("timeState", {state});
  LUM_LOG_INFO("xstudentTitleWidget", "timeState", __LINE__) << "timeState=" << state;
}
