/*
 * Runs the end-of-class countdown. loadingDlg owns an animated face and a one-second timer.
 * setSeconds sets the count and its text. start launches the timer, lays the shade over the
 * primary screen's available area and plays the face's frames every 83 ms. Each tick counts down
 * and rewrites the text until the count drops below 1. The timer then stops, timeEnd() is emitted
 * and "exitLiveRoom" goes out on the event bus. The face paints the current numbered PNG over its
 * picture label.
 */
#include "loadingdlg.h"

#include "comfunction.h"
#include "geosobserverscheduler.h"
#include "logline.h"

#include <widgetkit/xpassivewindow.h>
#include <widgetkit/xshadows.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

const char kCountdownText[] = "%1秒后教室将自动关闭";
// 83 ms per frame gives about 12 frames a second (1000 / 83 ≈ 12).
constexpr int kFrameIntervalMs = 83;
// The ending animation loops over files 001 to 034 under the prefix set in loadingDlg's
// constructor.
constexpr int kLastEndingFrame = 34;

// Scaled sizes are rounded to whole pixels before they are used as fixed widget sizes.
int roundedScaledWidth(int value) { return qRound(ComFunction::scaledWidth(value)); }
int roundedScaledHeight(int value) { return qRound(ComFunction::scaledHeight(value)); }

}  // namespace

loadingDlgUI::loadingDlgUI(loadingDlg* parent) : QWidget(parent) {
  setupUi();
  // This fixed, scaled size replaces the 196 x 133 that setupUi resized to.
  setFixedSize(roundedScaledWidth(290), roundedScaledHeight(380));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 0);"));
  // Clicks pass through the face to whatever lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  tips_lab->setFixedSize(roundedScaledWidth(290), roundedScaledHeight(30));
  load_lab->setFixedSize(roundedScaledWidth(290), roundedScaledHeight(350));
  // The face stays hidden until start() or setText() shows it.
  hide();
  m_frameTimer = new QTimer(this);
  m_frameTimer->setObjectName(QStringLiteral("frameTimer"));
  connect(m_frameTimer, &QTimer::timeout, this, &loadingDlgUI::updateFrame);
}

void loadingDlgUI::setupUi() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("loadingDlg"));
  resize(196, 133);
  setStyleSheet(QString());
  m_layout = new QVBoxLayout(this);
  m_layout->setObjectName(QStringLiteral("verticalLayout"));
  m_layout->setSpacing(0);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->addItem(new QSpacerItem(20, 50, QSizePolicy::Minimum, QSizePolicy::Expanding));
  load_lab = new QLabel(this);
  load_lab->setObjectName(QStringLiteral("load_lab"));
  load_lab->setAlignment(Qt::AlignCenter);
  m_layout->addWidget(load_lab);
  tips_lab = new QLabel(this);
  tips_lab->setObjectName(QStringLiteral("tips_lab"));
  QFont font;
  font.setFamily(QStringLiteral("Microsoft Yahei,微软雅黑"));
  tips_lab->setFont(font);
  tips_lab->setStyleSheet(QStringLiteral("font-family: \"Microsoft Yahei\", \"微软雅黑\";\nfont-size:16px;\ncolor: #ffffff;"));
  tips_lab->setAlignment(Qt::AlignCenter);
  m_layout->addWidget(tips_lab);
  m_layout->addItem(new QSpacerItem(20, 49, QSizePolicy::Minimum, QSizePolicy::Expanding));
  setWindowTitle(QStringLiteral("loadingDlg"));
  load_lab->setText(QString());
  tips_lab->setText(QString());
  QMetaObject::connectSlotsByName(this);
}

void loadingDlgUI::setShadow(QRect rect) {
  m_shade = new CShadeWidget(parentWidget());
  // The countdown asks nothing: the classroom keeps the focus, and a minimised classroom stays so.
  XPassiveWindow::follow(m_shade);
  m_shade->Show(rect, this, size());
}

void loadingDlgUI::start() {
  m_currentFrame = 0;
  // Each start restarts from frame 0, which is painted only until the first tick.
  m_frameTimer->start(kFrameIntervalMs);
  show();
}

void loadingDlgUI::setText(const QString& text) {
  tips_lab->setText(text);
  // Setting text also shows the face, even before the animation has started.
  show();
}

QString loadingDlgUI::text() const { return tips_lab->text(); }

void loadingDlgUI::updateFrame() {
  // Frame 0 shows only before the first tick; then 1 .. last in a loop.
  m_currentFrame = (m_lastFrame > 0 ? m_currentFrame % m_lastFrame : 0) + 1;
  // repaint draws the new frame at once rather than queuing an update.
  repaint();
}

QString loadingDlgUI::currentFramePath() const {
  // Paths keep "/": the file system here knows no other separator.
  return m_prefix + QStringLiteral("%1").arg(m_currentFrame, 3, 10, QLatin1Char('0')) + QStringLiteral(".png");
}

void loadingDlgUI::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  const QPixmap picture(currentFramePath());
  // A frame file that cannot be loaded leaves only the base widget's paint.
  if (picture.isNull()) return;
  QPainter painter(this);
  // The picture is scaled into the picture label's rectangle, not drawn at its own size.
  painter.drawPixmap(load_lab->geometry(), picture);
}

loadingDlg::loadingDlg(QWidget* parent) : QWidget(parent) {
  m_face = new loadingDlgUI(this);
  // Frames are read from resources/gif/ending under the executable's folder.
  m_face->setImagePrefix(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/gif/ending/ending_"));
  m_face->setLastFrame(kLastEndingFrame);
  hide();
  m_timer = new QTimer(this);
  m_timer->setObjectName(QStringLiteral("countdownTimer"));
  connect(m_timer, &QTimer::timeout, this, &loadingDlg::updateText);
}

void loadingDlg::setSeconds(int n) {
  m_secondsLeft = n;
  m_face->setText(QString::fromUtf8(kCountdownText).arg(n));
}

void loadingDlg::start() {
  // The first tick comes one second after start, so the text set by setSeconds shows for that
  // first second.
  m_timer->start(1000);
  m_face->setShadow(QGuiApplication::primaryScreen()->availableGeometry());
  m_face->start();
}

void loadingDlg::updateText() {
  // The length comes from the service as any int: the smallest one must end like any other of 1 or
  // less, not wrap to the largest.
  if (m_secondsLeft > std::numeric_limits<int>::min()) --m_secondsLeft;
  LUM_LOG_INFO("loadingDlg", "updateText", __LINE__) << "countdown" << m_secondsLeft;
  // With setSeconds(3), the ticks show 2, then 1, and the third tick reaches 0 and ends the
  // countdown. A start value of 1 or less ends it on the first tick.
  if (m_secondsLeft < 1) {
    m_timer->stop();
    emit timeEnd();
    // The room is told to leave only after timeEnd() has been emitted to direct listeners.
    eosPublish("exitLiveRoom", QVariantList());
    return;
  }
  m_face->setText(QString::fromUtf8(kCountdownText).arg(m_secondsLeft));
  m_face->show();
}
