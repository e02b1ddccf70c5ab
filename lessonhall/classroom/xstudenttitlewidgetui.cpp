/*
 * Builds the title strip as one horizontal row: the logo, the lesson group with its title and time
 * labels, an expanding spacer, and the right group with the signal picture, its text and the
 * picture buttons. The constructor forwards each button's click as a signal of its own; the help
 * click goes through the parameterless onBtnHelp slot first, which adds the screen position. After
 * construction the owner changes the content only through setTitle, setTimeText and updateSignal.
 */
#include "xstudenttitlewidgetui.h"

#include "comfunction.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/xclickablelabels.h>
#include <widgetkit/ximagebuttons.h>

#include <QHBoxLayout>
#include <QSpacerItem>

namespace {

// Shared white label text, its pixel size scaled from 14 for the screen.
QString labelStyle() {
  return QStringLiteral("font-size:%1px;font-family:微软雅黑;font-weight:500;color:rgba(255,255,255,1);")
      .arg(widgetkit::smallRatioScale(14));
}

// Same scaled size as labelStyle; colour is any text a style sheet accepts, such as "#AEAEAEFF".
QString signalStyle(const char* colour) {
  return QStringLiteral("font-size:%1px;font-family:微软雅黑;color:%2;")
      .arg(widgetkit::smallRatioScale(14))
      .arg(QLatin1String(colour));
}

// Makes a clickable picture button, named so that style sheets and object lookups can find it.
XBorderImage* pictureButton(const char* name, const char* picture, QWidget* parent) {
  auto* button = new XBorderImage(QLatin1String(picture), parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

xstudentTitleWidgetUI::xstudentTitleWidgetUI(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("xstudentTitleWidgetUI"));
  setObjectName(QStringLiteral("toolWndlabel"));
  // Design size 1366 by 40, scaled to the screen; the owning title widget reads this width back as
  // its own minimum.
  resize(widgetkit::ratioScale(1366, 40));
  // Quoted: a picture name of the denser sets ends in "@2x" or "@3x", and an "@" in a bare url() makes the
  // whole sheet unreadable, so the strip would have no background there.
  setStyleSheet(QStringLiteral(".xstudentTitleWidgetUI{border-image:url(%1)}")
                    .arg(QLatin1Char('"') + widgetkit::instance()->generateImageUrl(QStringLiteral("/pic_db"), QString()) +
                         QLatin1Char('"')));

  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  const int side = static_cast<int>(widgetkit::widthByScreen(30));
  row->setContentsMargins(side, 0, side, 0);
  auto* logo = new XBorderLabel(QStringLiteral("/ic_logo"), true, this);
  logo->setObjectName(QStringLiteral("logoLabel"));
  row->addWidget(logo);
  row->addSpacing(static_cast<int>(ComFunction::scaledWidth(30)));
  row->addWidget(buildLessonGroup());
  // The expanding spacer takes all spare width, so the right group sits at the strip's right end.
  row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  row->addWidget(buildRightGroup());

  connect(m_btnClose, &XBorderImage::imageClicked, this, &xstudentTitleWidgetUI::onBtnClose);
  connect(m_btnMin, &XBorderImage::imageClicked, this, &xstudentTitleWidgetUI::onBtnMin);
  connect(m_btnBarrage, &XBorderImage::imageClicked, this, &xstudentTitleWidgetUI::onBtnBarrage);
  // Help clicks go to the parameterless slot, which emits the two-argument signal with the screen
  // position.
  connect(m_btnHelp, &XBorderImage::imageClicked, this, qOverload<>(&xstudentTitleWidgetUI::onBtnHelp));
}

QWidget* xstudentTitleWidgetUI::buildLessonGroup() {
  auto* group = new QWidget(this);
  group->setObjectName(QStringLiteral("widget"));
  group->setAttribute(Qt::WA_TranslucentBackground);
  group->setStyleSheet(QStringLiteral("background:transparent;"));
  // Fixed at 715 by 40 design units, scaled; the stretch below pushes the time label to this
  // group's right edge.
  group->setFixedSize(widgetkit::ratioScale(715, 40));
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  auto* lesson = new XBorderLabel(QStringLiteral("/ic_zbj_lesson"), true, group);
  lesson->setObjectName(QStringLiteral("lessonPicture"));
  row->addWidget(lesson, 0, Qt::AlignLeft | Qt::AlignVCenter);
  m_titleLabel = new QLabel(group);
  m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
  m_titleLabel->setStyleSheet(labelStyle());
  row->addWidget(m_titleLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
  row->addStretch();
  m_timeLabel = new QLabel(QStringLiteral("已上课：00:00"), group);
  m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
  m_timeLabel->setStyleSheet(labelStyle());
  row->addWidget(m_timeLabel);
  return group;
}

QWidget* xstudentTitleWidgetUI::buildRightGroup() {
  m_rightGroup = new QWidget(this);
  m_rightGroup->setObjectName(QStringLiteral("titleRightTextLabel"));
  auto* row = new QHBoxLayout(m_rightGroup);
  row->setContentsMargins(0, 0, 0, 0);
  row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_signalPicture = new XBorderLabel(QStringLiteral("/teacherTitleBar/ic_wl_none"), true, m_rightGroup);
  m_signalPicture->setObjectName(QStringLiteral("signalPicture"));
  row->addWidget(m_signalPicture);
  m_signalLabel = new XButtonLabel(m_rightGroup);
  m_signalLabel->setObjectName(QStringLiteral("m_pLabelSignal"));
  m_signalLabel->setEnterIsShowHand(false);
  row->addWidget(m_signalLabel);
  // Starts with the disconnected look until the owner reports a state.
  updateSignal(false, 0);
  m_btnBarrage = pictureButton("m_pBtnBarrage", "/barrage/ic_dmsz", m_rightGroup);
  m_btnHelp = pictureButton("m_pBtnHelp", "/teacherTitleBar/ic_help", m_rightGroup);
  m_btnMin = pictureButton("m_pBtnMin", "/ic_sx", m_rightGroup);
  m_btnReload = pictureButton("m_pBtnReload", "/ic_full", m_rightGroup);
  // Kept in the row but hidden, so it takes no space until shown.
  m_btnReload->hide();
  m_btnClose = pictureButton("m_pBtnClose", "/ic_close", m_rightGroup);
  // The buttons appear left to right in this order, after the signal text.
  for (XBorderImage* button : {m_btnBarrage, m_btnHelp, m_btnMin, m_btnReload, m_btnClose}) row->addWidget(button);
  return m_rightGroup;
}

void xstudentTitleWidgetUI::setTitle(const QString& title) { m_titleLabel->setText(title); }

void xstudentTitleWidgetUI::setTimeText(const QString& text) { m_timeLabel->setText(text); }

void xstudentTitleWidgetUI::updateSignal(bool connected, int value) {
  if (!connected) {
    m_signalPicture->setImagePath(QStringLiteral("/teacherTitleBar/ic_wl_none"), true);
    m_signalLabel->setText(QStringLiteral("已断开"));
    m_signalLabel->setStyleSheet(signalStyle("#AEAEAEFF"));
    return;
  }
  // A value of 700 or more shows the bad picture and red text, anything lower the fine picture and
  // green text; e.g. 650 reads "Ping:650" in green.
  const bool bad = value >= 700;
  m_signalPicture->setImagePath(bad ? QStringLiteral("/teacherTitleBar/ic_wl_bad")
                                    : QStringLiteral("/teacherTitleBar/ic_wl_fine"),
                                true);
  m_signalLabel->setText(QStringLiteral("Ping:%1").arg(value));
  m_signalLabel->setStyleSheet(signalStyle(bad ? "rgba(255,0,0,1)" : "rgba(0,255,0,1)"));
}

void xstudentTitleWidgetUI::onBtnHelp() {
  // pos() is relative to m_rightGroup, the button's parent, so mapping from there gives screen
  // coordinates.
  const QPoint corner = m_rightGroup->mapToGlobal(m_btnHelp->pos()) + QPoint(m_btnHelp->width(), m_btnHelp->height());
  emit onBtnHelp(corner.x(), corner.y());
}
