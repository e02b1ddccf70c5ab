/*
 * Shows one participant's tile as layers stacked in one grid cell, with a bean pill and a bottom
 * bar over the content area. Pictures arrive as I420 frames through setYUV or as images through
 * setImage. Each is cut to the part that covers the tile and converted once into an ARGB image.
 * The event filter catches the content area's paint event and draws that image or a placeholder. A
 * timer that every picture restarts falls back to the placeholder when pictures stop. Mute changes
 * go through the media facade, to the local stream for the user's own tile and to the remote
 * stream otherwise.
 */
#include "xvideownd.h"

#include "comfunction.h"
#include "geosobserverscheduler.h"
#include "logline.h"
#include "xglobaldata.h"
#include "xmeidafactory.h"

#include "widgetkit/widgetkit.h"
#include "widgetkit/xframeanimations.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xlabels.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>
#include <libyuv/video_common.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace {

const char kVideoWndModule[] = "XVideoWnd";

QString imageUrl(const QString& name) {
  return widgetkit::instance()->generateImageUrl(name, QString());
}

// The picture a tile shows while no video comes; a missing one leaves the tile dark, and is reported.
QPixmap placeholderPicture(const QString& name) {
  const QString url = imageUrl(name);
  const QPixmap picture(url);
  if (picture.isNull()) widgetkit::reportMissingPicture(url);
  return picture;
}

// Drops the fraction toward zero. Callers that want rounding add 0.5 first, as the pill spacing
// does.
int truncated(double value) {
  return static_cast<int>(value);
}

}  // namespace

// The frame types are registered before any picture can reach the tile. The connect follows initUI
// because the door movie exists only after it.
XVideoWnd::XVideoWnd(QWidget* parent, bool teacherWnd) : QLabel(parent), m_bTeacherWnd(teacherWnd) {
  registerVideoFrameTypes();
  initUI();
  connect(m_pDoorMovie, &xSequenceFrame::gifLoadEnd, this, &XVideoWnd::openCloseDoorMovieEndSlot);
}

XVideoWnd::~XVideoWnd() {
  // Publishes "videoWndDestroy" with the tile's uid as an unsigned 64-bit value.
  eosPublish("videoWndDestroy", QVariantList{QVariant::fromValue<qulonglong>(m_uid)});
}

void XVideoWnd::initUI() {
  // Back to front in one cell: seat background, offline picture, content area, door animation.
  m_pSeatBackground = new XBorderLabel(this);
  m_pSeatBackground->setObjectName("seatBackground");
  m_pSeatBackground->hide();
  // These two are children of the tile itself. The camera-off and shelter pictures below are
  // children of the content area and stack inside it.
  m_pOfflinePicture = new XBorderLabel("/videoWidget/student_offline", false, this);
  m_pOfflinePicture->setObjectName("offlinePicture");
  m_pOfflinePicture->hide();
  m_pContent = new QLabel(this);
  m_pContent->setObjectName("contentArea");

  m_pCameraOffPicture = new XBorderLabel("/videoWidget/student_nolook", false, m_pContent);
  m_pCameraOffPicture->setObjectName("cameraOffPicture");
  m_pCameraOffPicture->hide();
  m_pShelterPicture = new XBorderLabel("/videoWidget/student_nolook", false, m_pContent);
  m_pShelterPicture->setObjectName("shelterPicture");
  m_pShelterPicture->hide();

  // The bean pill at the top right.
  m_pBeanPill = new QWidget(m_pContent);
  m_pBeanPill->setObjectName("beanPill");
  m_pBeanPill->setAttribute(Qt::WA_StyledBackground);
  m_pBeanPill->setFixedSize(widgetkit::ratioScale(44, 20));
  m_pBeanPill->setStyleSheet(QString(".QWidget{background:rgba(0,0,0,0.3);border-radius:%1px;}")
                                 .arg(m_pBeanPill->height() / 2));
  m_pBeanButton = new XImageButton("/videoWidget/pic_zbj_xd", m_pBeanPill);
  m_pBeanButton->setObjectName("beanButton");
  m_pBeanButton->setReduceFrequency(true, 2000);
  m_pBeanCountLabel = new QLabel(QString::number(m_beanCount), m_pBeanPill);
  m_pBeanCountLabel->setObjectName("beanCountLabel");
  m_pBeanCountLabel->setStyleSheet(
      QString("background:rgba(0,0,0,0);font-weight:400;color:#FFFFFF; font-size:%1px;line-height:%1px;")
          .arg(widgetkit::smallRatioScale(12)));
  auto* pillLayout = new QHBoxLayout(m_pBeanPill);
  pillLayout->setContentsMargins(0, 0, 0, 0);
  // Adding 0.5 before truncating rounds the scaled one-pixel spacing to the nearest pixel, so 1.6
  // becomes 2.
  pillLayout->setSpacing(truncated(ComFunction::scaledWidth(1) + 0.5));
  pillLayout->addStretch();
  pillLayout->addWidget(m_pBeanButton);
  pillLayout->addWidget(m_pBeanCountLabel);
  pillLayout->addStretch();

  auto* topRow = new QHBoxLayout;
  topRow->setSpacing(0);
  topRow->setContentsMargins(0, widgetkit::smallRatioScale(7), widgetkit::smallRatioScale(9), 0);
  topRow->addStretch();
  topRow->addWidget(m_pBeanPill);

  // The bottom bar: seat badge, name, microphone.
  m_pBottomBar = new QWidget(m_pContent);
  m_pBottomBar->setObjectName("bottomBar");
  m_pBottomBar->setAttribute(Qt::WA_StyledBackground);
  m_pBottomBar->setStyleSheet(".QWidget{background:rgba(0,0,0,0.3);}");
  m_pSeatBadge = new XBorderLabel(m_pBottomBar);
  m_pSeatBadge->setObjectName("seatBadge");

  m_pNameRow = new QWidget(m_pBottomBar);
  m_pNameRow->setObjectName("nameRow");
  m_pNameRow->setStyleSheet(QString("background-color:rgba(0,0,0,0);font-weight:400;color:rgba(255, 255, 255, 1);"
                                    "font-size:%1px;line-height:%1px; border-radius:2px;")
                                .arg(widgetkit::smallRatioScale(14)));
  m_pTitleLabel = new QLabel(m_pNameRow);
  m_pTitleLabel->setObjectName("titleLabel");
  m_pTitleLabel->setAlignment(Qt::AlignCenter);
  m_pSeparatorLabel = new QLabel("-", m_pNameRow);
  m_pSeparatorLabel->setObjectName("separatorLabel");
  m_pNameLabel = new XLabel(m_pNameRow);
  m_pNameLabel->setObjectName("nameLabel");
  m_pNameLabel->setTipFontSize(widgetkit::smallRatioScale(14));
  auto* nameLayout = new QHBoxLayout(m_pNameRow);
  nameLayout->setContentsMargins(0, 0, 0, 0);
  nameLayout->setSpacing(0);
  nameLayout->addWidget(m_pTitleLabel);
  nameLayout->addWidget(m_pSeparatorLabel);
  nameLayout->addWidget(m_pNameLabel);

  m_pMicGroup = new QWidget(m_pBottomBar);
  m_pMicGroup->setObjectName("micGroup");
  m_pMicGroup->setAttribute(Qt::WA_StyledBackground);
  m_pCameraButton = new XImageButton("/videoWidget/ic_sxt", m_pMicGroup);
  m_pCameraButton->setObjectName("cameraButton");
  m_pCameraButton->setCheckable(true);
  m_pMicButton = new XImageButton("/videoWidget/ic_yl", m_pMicGroup);
  m_pMicButton->setObjectName("micButton");
  m_pMicButton->setCheckable(true);
  m_pVolumeIcon = new XBorderLabel(m_pMicGroup);
  m_pVolumeIcon->setObjectName("volumeIcon");
  auto* micLayout = new QHBoxLayout(m_pMicGroup);
  micLayout->setContentsMargins(0, 0, 0, 0);
  micLayout->setSpacing(widgetkit::smallRatioScale(3));
  micLayout->addStretch();
  micLayout->addWidget(m_pCameraButton);
  auto* micInner = new QHBoxLayout;
  micInner->setContentsMargins(0, 0, 0, 0);
  micInner->setSpacing(widgetkit::smallRatioScale(2));
  micInner->addWidget(m_pMicButton);
  micInner->addWidget(m_pVolumeIcon);
  micLayout->addLayout(micInner);
  micLayout->addStretch();
  // The microphone starts in its muted look; no RTC call, the uid is not known yet.
  setVolumeLevel(0);

  auto* barLayout = new QHBoxLayout(m_pBottomBar);
  // Margins and spacing are truncated: a scaled 8 of 9.9 gives 9.
  barLayout->setContentsMargins(truncated(ComFunction::scaledWidth(8)), 0, truncated(ComFunction::scaledWidth(6)), 0);
  barLayout->setSpacing(truncated(ComFunction::scaledWidth(6)));
  barLayout->addWidget(m_pSeatBadge, 0, Qt::AlignVCenter);
  barLayout->addWidget(m_pNameRow);
  barLayout->addStretch();
  barLayout->addWidget(m_pMicGroup);

  auto* overlay = new QVBoxLayout;
  overlay->setContentsMargins(0, 0, 0, 0);
  overlay->setSpacing(0);
  overlay->addLayout(topRow);
  overlay->addStretch();
  overlay->addWidget(m_pBottomBar);

  auto* contentLayout = new QGridLayout(m_pContent);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  // All three share cell (0,0) and overlap. Which one is drawn on top follows the widgets'
  // creation order, and that order matches the order here.
  contentLayout->addWidget(m_pCameraOffPicture, 0, 0);
  contentLayout->addWidget(m_pShelterPicture, 0, 0);
  contentLayout->addLayout(overlay, 0, 0);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(m_pSeatBackground, 0, 0);
  grid->addWidget(m_pOfflinePicture, 0, 0);
  grid->addWidget(m_pContent, 0, 0);
  // Made as a window of its own; the grid makes it a child of the tile.
  m_pDoorMovie = new xSequenceFrame(nullptr, true);
  m_pDoorMovie->setObjectName("doorMovie");
  m_pDoorMovie->setTime(kFrameIntervalMs);
  // Reparented by the layout after every other layer exists, so it lies above them all.
  grid->addWidget(m_pDoorMovie, 0, 0);

  // Must run after the buttons exist, because it disables the bean and microphone buttons and
  // resizes the tile.
  initDefaultPixmap();
  // The placeholder shows until the first picture arrives.
  m_bShowDefault = true;
  m_pNoVideoTimer = new QTimer(this);
  m_pNoVideoTimer->setObjectName("noVideoTimer");
  // Every picture restarts this timer. If kNoVideoTimeoutMs passes with no picture,
  // onShowDefalutPix switches to the placeholder.
  m_pNoVideoTimer->setInterval(kNoVideoTimeoutMs);
  connect(m_pNoVideoTimer, &QTimer::timeout, this, &XVideoWnd::onShowDefalutPix);
  m_pNoVideoTimer->start();
  setLayout(grid);

  // clicked carries the new checked state, and that state becomes the mute flag.
  connect(m_pCameraButton, &QPushButton::clicked, this, &XVideoWnd::onCameraImageChecked);
  connect(m_pMicButton, &QPushButton::clicked, this, &XVideoWnd::onMicImageChecked);
  connect(m_pBeanButton, &QPushButton::clicked, this, &XVideoWnd::onBeanButtonClicked);

  // The filter paints the content area. On it and on the three other targets, it turns a button
  // release into an "IsShelter" notice.
  m_pContent->installEventFilter(this);
  installEventFilter(this);
  m_pBottomBar->installEventFilter(this);
  m_pCameraOffPicture->installEventFilter(this);
  m_pShelterPicture->installEventFilter(this);
  // A click on these would pass on to the content area below and be reported a second time.
  m_pBottomBar->setAttribute(Qt::WA_NoMousePropagation);
  m_pCameraOffPicture->setAttribute(Qt::WA_NoMousePropagation);
  m_pShelterPicture->setAttribute(Qt::WA_NoMousePropagation);
  // Mouse tracking makes move events arrive without a pressed button. The tile accepts them in
  // mouseMoveEvent.
  m_pContent->setMouseTracking(true);
  m_pBottomBar->setMouseTracking(true);
  m_pBeanCountLabel->setMouseTracking(true);
  setMouseTracking(true);

  m_pBeanSound = new QMediaPlayer(this);
  m_pBeanSound->setObjectName("beanSound");
  m_pStageSound = new QMediaPlayer(this);
  m_pStageSound->setObjectName("stageSound");
  // The stage sound's file is taken from the configured audio resource folder.
  m_pStageSound->setMedia(QUrl::fromLocalFile(XGlobalData::instance()->audioResourcePath() + "/upDownStage.mp3"));
}

void XVideoWnd::initDefaultPixmap() {
  // A teacher tile takes a scaled 296 x 222. A student tile takes the global tile size, truncated
  // to whole pixels.
  if (m_bTeacherWnd) {
    m_defaultPixmap = placeholderPicture("/videoWidget/pic_lsmrt");
    resize(widgetkit::ratioScale(296, 222));
  } else {
    m_defaultPixmap = placeholderPicture("/videoWidget/student_closecamera");
    const XGlobalData* data = XGlobalData::instance();
    resize(truncated(data->videoTileWidth), truncated(data->videoTileHeight));
  }
  // The tile itself takes no mouse action in this program; its buttons only show state.
  m_pBeanButton->setEnabled(false);
  m_pMicButton->setEnabled(false);
}

void XVideoWnd::scaleDefaultPixmap() {
  if (m_defaultPixmap.isNull()) return;
  // Expanding keeps the aspect ratio and overfills one side, and paintContent later cuts out the
  // centre. A 400 x 300 picture on a 300 x 300 tile stays 400 x 300.
  m_scaledDefaultPixmap = m_defaultPixmap.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

XMeidaFactory* XVideoWnd::media() const {
  // A facade set on the tile wins. Otherwise the program's single instance is used.
  return m_pMedia ? m_pMedia : XMeidaFactory::instance();
}

// --- Identity and placement.

void XVideoWnd::setTeacherWnd(bool b) {
  m_bTeacherWnd = b;
  if (b) {
    m_pBeanPill->hide();
    m_pTitleLabel->move(0, height() - 29);
    // On top of its siblings and shown, where it already is.
    setGeometry(geometry());
    raise();
    show();
  }
  // Runs for both roles, so the placeholder and the size follow the new role.
  initDefaultPixmap();
}

void XVideoWnd::setPosition(int pos) {
  m_position = pos;
  static const char* const kBadges[] = {"/pic_zbj_jx", "/pic_zbj_mx", "/pic_zbj_sx",
                                        "/pic_zbj_hx", "/pic_zbj_tx", "/pic_zbj_moon"};
  // Positions 0 to 5 pick a badge, and any other position keeps the current one. The seat
  // background is shown either way.
  if (pos >= 0 && pos < 6) m_pSeatBadge->setImagePath(kBadges[pos], true);
  m_pSeatBackground->setImagePath("/videoWidget/student_offline", true);
  m_pSeatBackground->show();
}

bool XVideoWnd::setMoveArea(const QRect& r) {
  // A null rectangle is not stored and the call answers true. A stored rectangle answers false.
  if (r.isNull()) return true;
  m_areaRect = r;
  return false;
}

void XVideoWnd::restoreWndSize(bool inSeat) {
  if (inSeat) {
    const XGlobalData* data = XGlobalData::instance();
    resize(truncated(data->videoTileWidth), truncated(data->videoTileHeight));
    move(m_seatPos);
  } else {
    // Away from the seat, the tile takes a scaled 241 x 146 and keeps its position.
    resize(truncated(ComFunction::scaledWidth(241)), truncated(ComFunction::scaledHeight(146)));
  }
}

// Only a teacher tile gets a minimum size from this call.
void XVideoWnd::setTeacherWndMinSize(int width, int height) {
  if (m_bTeacherWnd) setMinimumSize(widgetkit::ratioScale(width, height));
}

void XVideoWnd::setTitleText(const QString& text) {
  m_titleText = text;
  m_pTitleLabel->setText(text);
}

void XVideoWnd::setUserName(const QString& name) {
  m_name = name;
  // Elided to kNameWidth pixels in the tile's font. When the name is cut, the full name becomes
  // the label's tip.
  const QString shown = fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth);
  m_pNameLabel->setText(shown);
  if (shown == name)
    m_pNameLabel->tipInvisible();
  else
    m_pNameLabel->setTipInfo(name, Qt::AlignTop);
}

// --- Media state.

void XVideoWnd::setAudioMuted(bool bMuted) {
  // The check mark is the mute state, and isAudioMuted reads it back.
  m_pMicButton->setChecked(bMuted);
  muteAudio(bMuted);
}

void XVideoWnd::updateAudioMuted(bool bMuted) {
  // Acts only on a change, so repeated notices make no repeated RTC calls.
  if (m_pMicButton->isChecked() != bMuted) setAudioMuted(bMuted);
}

void XVideoWnd::setVideoMuted(bool bMuted) {
  LUM_LOG_INFO(kVideoWndModule, "setVideoMuted", __LINE__) << m_uid << " bIsMuted: " << bMuted;
  m_pCameraButton->setChecked(bMuted);
  muteCamera(bMuted);
}

bool XVideoWnd::isAudioMuted() const {
  return m_pMicButton->isChecked();
}

bool XVideoWnd::isVideoMuted() const {
  return m_pCameraButton->isChecked();
}

void XVideoWnd::muteAudio(bool bMuted) {
  // The user's own tile mutes the local stream. Any other tile mutes the remote stream of its uid,
  // cast to uint.
  if (m_bSelf)
    media()->muteLocalAudioStream(bMuted);
  else
    media()->muteRemoteAudioStream(static_cast<uint>(m_uid), bMuted);
  // A muted microphone shows level 0 at once. Unmuting waits for the next volume report.
  if (bMuted) setVolumeLevel(0);
}

void XVideoWnd::muteCamera(bool bMuted) {
  // Only a remote stream is muted through the facade. The user's own camera is only shown as
  // muted.
  if (!m_bSelf) media()->muteRemoteVideoStream(static_cast<uint>(m_uid), bMuted);
  m_bCameraMuted = bMuted;
  // While muted, the placeholder shows and the timer stops. Unmuting shows the last converted
  // picture again and restarts the timer, which falls back to the placeholder if no new picture
  // comes.
  m_bShowDefault = bMuted;
  if (bMuted)
    m_pNoVideoTimer->stop();
  else
    m_pNoVideoTimer->start();
  // A teacher tile never shows the camera-off picture.
  if (!m_bTeacherWnd) m_pCameraOffPicture->setVisible(bMuted);
  m_pContent->update();
}

void XVideoWnd::onMicImageChecked(bool checked) {
  muteAudio(checked);
}

void XVideoWnd::onCameraImageChecked(bool checked) {
  muteCamera(checked);
}

void XVideoWnd::onBeanButtonClicked() {}

// ZEGO's levels are reported four times larger and can pass 255: they show the loudest level.
void XVideoWnd::setVolume(int volume) {
  // A muted microphone ignores volume reports.
  if (m_pMicButton->isChecked()) return;
  // Steps of 42.5 map 0 to 255 onto levels 0 to 6. For example, 128 gives 3 and 255 gives 6.
  setVolumeLevel(truncated(volume / 42.5));
}

void XVideoWnd::setVolumeLevel(int level) {
  // Bounded so the picture name always ends in a digit from 0 to 6.
  level = qBound(0, level, 6);
  m_pVolumeIcon->setImagePath(QString("/videoWidget/ic_yl_%1").arg(level), true);
}

void XVideoWnd::setOnline(bool online) {
  m_bOnline = online;
  // A teacher tile only records the state.
  if (m_bTeacherWnd) return;
  m_pOfflinePicture->setVisible(!online);
  m_pBottomBar->setEnabled(online);
  // Going offline resets the tile. The shelter goes off, the remote video is unmuted and the
  // camera-off picture is hidden.
  if (online) return;
  m_pNoVideoTimer->stop();
  onbShowShelter(false);
  if (!m_bSelf) media()->muteRemoteVideoStream(static_cast<uint>(m_uid), false);
  m_bCameraMuted = false;
  m_bShowDefault = false;
  // start() after stop() begins the full timeout again.
  m_pNoVideoTimer->start();
  m_pCameraOffPicture->hide();
  m_pContent->update();
}

void XVideoWnd::onbShowShelter(bool bShow) {
  m_bShelter = bShow;
  m_pShelterPicture->setVisible(bShow);
  LUM_LOG_INFO(kVideoWndModule, "onbShowShelter", __LINE__) << m_uid << "ShelterWidgetStudentNoLook: " << bShow;
  m_pContent->update();
}

void XVideoWnd::buttonEnabled(bool b) {
  LUM_LOG_INFO(kVideoWndModule, "buttonEnabled", __LINE__) << m_uid << m_name << "bEnabled: " << b;
  m_pBeanButton->setEnabled(b);
  m_pMicButton->setEnabled(b);
  m_pCameraButton->setEnabled(b);
}

void XVideoWnd::setUserBeanNum(int n) {
  // A count above kMaxBeans is shown as kMaxBeans and logged. A smaller or negative count is shown
  // as it is.
  if (n <= kMaxBeans) {
    m_beanCount = n;
  } else {
    m_beanCount = kMaxBeans;
    LUM_LOG_INFO(kVideoWndModule, "setUserBeanNum", __LINE__) << "beanNum greater than 99! beanNum=" << n;
  }
  m_pBeanCountLabel->setText(QString::number(m_beanCount));
}

void XVideoWnd::onShowDefalutPix() {
  // The stream is marked lost only while the camera button is unchecked and the user is online.
  if (!m_pCameraButton->isChecked() && m_bOnline) {
    m_bHasVideoStream = false;
    LUM_LOG_INFO(kVideoWndModule, "onShowDefalutPix", __LINE__) << m_uid << " HasLocalVideoStream: " << m_bHasVideoStream;
  }
  // The timer stays stopped until the next picture or an unmute starts it.
  m_bShowDefault = true;
  m_pNoVideoTimer->stop();
  LUM_LOG_INFO(kVideoWndModule, "onShowDefalutPix", __LINE__) << " showdefalutPixmap: " << m_bShowDefault;
  m_pContent->update();
}

// --- Pictures.

namespace {

// The pixels [first, last) of a side of `length` pixels that hold [from, to), edges rounded to the nearest
// pixel; a part thinner than a pixel takes the pixel under its middle.
std::pair<int, int> wholePixels(double from, double to, int length) {
  // Example: 10.4 to 20.6 on a side of 100 gives pixels [10, 21). For 3.2 to 3.4, both ends round
  // to 3, so the middle, floor(3.3) = 3, gives [3, 4).
  int first = static_cast<int>(std::lround(from));
  int last = static_cast<int>(std::lround(to));
  // Clamped so that rounding past an edge cannot leave the picture.
  first = std::max(0, std::min(first, length));
  last = std::max(0, std::min(last, length));
  if (last <= first) {
    // The bound of length - 1 keeps the single pixel inside the side.
    first = std::max(0, std::min(static_cast<int>(std::floor((from + to) / 2)), length - 1));
    last = first + 1;
  }
  return {first, last};
}

}  // namespace

XVideoWnd::CoverCrop XVideoWnd::coverCrop(const QSize& frameSize, const QSize& tileSize) {
  CoverCrop crop;
  const int w = tileSize.width();
  const int h = tileSize.height();
  // Any empty size answers the default crop.
  if (frameSize.width() <= 0 || frameSize.height() <= 0 || w <= 0 || h <= 0) return crop;
  const float r = static_cast<float>(frameSize.width()) / static_cast<float>(frameSize.height());
  const float q = static_cast<float>(w) / static_cast<float>(h);
  double tw;
  double th;
  // For a 1280 x 720 picture (r 1.78) on a 300 x 200 tile (q 1.5), the picture is wider. So the
  // height is 200 and the width is ceil(355.6) = 356, and the visible rectangle starts at x 28.
  if (r > q) {
    th = h;
    // The ceiling and the clamp keep the covering size at least as large as the tile on both
    // sides.
    tw = std::ceil(static_cast<double>(static_cast<float>(h) * r));
    if (tw < w) tw = w;
  } else {
    tw = w;
    th = std::ceil(static_cast<double>(static_cast<float>(w) / r));
    if (th < h) th = h;
  }
  // Nothing of the covering size is allocated; the size itself is still kept in ints.
  if (tw > static_cast<double>(INT_MAX) || th > static_cast<double>(INT_MAX)) return crop;
  const int scaledWidth = static_cast<int>(tw);
  const int scaledHeight = static_cast<int>(th);
  crop.scaled = QSize(scaledWidth, scaledHeight);
  // Centred, with half the overflow cut from each side. An odd overflow leaves its extra pixel at
  // the right or bottom: 57 gives 28 and 29.
  crop.visible = QRect((scaledWidth - w) / 2, (scaledHeight - h) / 2, w, h);
  // The visible rectangle in the picture's own pixels, each side by its own scale.
  const double perColumn = static_cast<double>(frameSize.width()) / scaledWidth;
  const double perRow = static_cast<double>(frameSize.height()) / scaledHeight;
  // Continuing the example, 1280 / 356 is about 3.596 per column, so columns 28 to 328 map to
  // [101, 1179). The rows map to [0, 720).
  const auto columns = wholePixels(crop.visible.x() * perColumn, (crop.visible.x() + w) * perColumn, frameSize.width());
  const auto rows = wholePixels(crop.visible.y() * perRow, (crop.visible.y() + h) * perRow, frameSize.height());
  // The two-point form of QRect takes inclusive corners, hence the -1 on the exclusive ends.
  crop.source = QRect(QPoint(columns.first, rows.first), QPoint(columns.second - 1, rows.second - 1));
  return crop;
}

void XVideoWnd::setYUV(XVideoFrame& frame) {
  // A tile whose camera button is checked ignores pictures and leaves the timer as it is.
  if (m_pCameraButton->isChecked()) return;
  if (!frame.isDrawable()) return;
  m_pNoVideoTimer->start();
  m_bHasVideoStream = true;
  // A muted camera keeps the placeholder even while pictures arrive.
  if (!m_bCameraMuted) m_bShowDefault = false;
  const int w = width();
  const int h = height();
  m_lastWidth = w;
  m_lastHeight = h;
  const CoverCrop crop = coverCrop(QSize(frame.width, frame.height), QSize(w, h));
  if (!crop.isValid()) return;
  try {
    // The part starts on an even column and row, where the half-size chroma planes have a sample of
    // their own; it then reaches at most one pixel further left or up.
    QRect part = crop.source;
    // A part starting at column 101 starts at 100 instead and is one column wider. The scaling
    // squeezes it into the tile.
    part.setLeft(part.left() & ~1);
    part.setTop(part.top() & ~1);
    const uint8_t* y = frame.yBuffer + static_cast<ptrdiff_t>(part.top()) * frame.yStride + part.left();
    // The chroma planes are half size both ways, so an even top row of 100 maps to chroma row 50.
    const uint8_t* u = frame.uBuffer + static_cast<ptrdiff_t>(part.top() / 2) * frame.uStride + part.left() / 2;
    const uint8_t* v = frame.vBuffer + static_cast<ptrdiff_t>(part.top() / 2) * frame.vStride + part.left() / 2;
    // The picture is converted into a spare image and swapped in only on success, so a failed
    // conversion leaves the last good picture showing. The spare is reused while the tile size
    // stays the same.
    if (m_nextFrameImage.size() != QSize(w, h) || m_nextFrameImage.format() != QImage::Format_ARGB32)
      m_nextFrameImage = QImage(w, h, QImage::Format_ARGB32);
    // A null image means the allocation failed. Throwing sends it down the same path as other
    // allocation failures.
    if (m_nextFrameImage.isNull()) throw std::bad_alloc();
    // Scales the whole part onto the tile. The clip rectangle is the full w x h, so nothing is
    // cut, and box filtering averages source pixels when shrinking.
    const int result = libyuv::YUVToARGBScaleClip(
        y, frame.yStride, u, frame.uStride, v, frame.vStride, libyuv::FOURCC_I420, part.width(), part.height(),
        m_nextFrameImage.bits(), m_nextFrameImage.bytesPerLine(), libyuv::FOURCC_ARGB, w, h, 0, 0, w, h,
        libyuv::kFilterBox);
    if (result != 0) {
      LUM_LOG_CRITICAL(kVideoWndModule, "setYUV", __LINE__)
          << "libyuv" << result << "picture" << frame.width << "x" << frame.height << "part" << part << "tile" << w
          << "x" << h;
      return;
    }
    m_frameImage.swap(m_nextFrameImage);
    m_pContent->update();
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL(kVideoWndModule, "setYUV", __LINE__) << "CException: " << e.what();
  }
}

void XVideoWnd::setImage(const QImage& image) {
  m_pNoVideoTimer->start();
  m_bHasVideoStream = true;
  if (!m_bCameraMuted) m_bShowDefault = false;
  const int w = width();
  const int h = height();
  // By this point the timer and the stream flags are already updated, even for an image refused
  // here.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0 || w <= 0 || h <= 0) return;
  const CoverCrop crop = coverCrop(image.size(), QSize(w, h));
  if (!crop.isValid()) return;
  try {
    // Only the visible part is copied and scaled: a picture of any shape costs about its visible pixels
    // and the tile's.
    const QImage visible = crop.source == image.rect() ? image : image.copy(crop.source);
    const QImage shown =
        visible.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
    if (shown.isNull()) throw std::bad_alloc();
    m_frameImage = shown;
    m_pContent->update();
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL(kVideoWndModule, "setImage", __LINE__) << "CException: " << e.what();
  }
}

void XVideoWnd::paintContent() {
  QPainter painter(m_pContent);
  painter.setRenderHint(QPainter::Antialiasing);
  auto drawDefault = [&] {
    if (m_scaledDefaultPixmap.isNull()) return;
    // The expanded picture is centred on the tile and cut at its edges.
    const QSize extra = m_scaledDefaultPixmap.size() - size();
    painter.drawPixmap(rect(), m_scaledDefaultPixmap,
                       QRect(QPoint(extra.width() / 2, extra.height() / 2), size()));
  };
  // Online, the converted picture shows unless the placeholder or the shelter is on. Then the
  // placeholder is drawn only when no stream has come, or always for a teacher. A student with a
  // stream under shelter or with a muted camera gets nothing drawn here. Offline, only a teacher
  // tile draws its placeholder.
  if (m_bOnline) {
    if (!m_bShowDefault && !m_bShelter)
      painter.drawImage(QPointF(0, 0), m_frameImage, QRectF(0, 0, width(), height()));
    else if (!m_bHasVideoStream)
      drawDefault();
    else if (m_bTeacherWnd)
      drawDefault();
  } else if (m_bTeacherWnd) {
    drawDefault();
  }
}

bool XVideoWnd::isContentClickTarget(QObject* watched) const {
  return watched == m_pContent || watched == m_pBottomBar || watched == m_pCameraOffPicture ||
         watched == m_pShelterPicture;
}

bool XVideoWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pContent && event->type() == QEvent::Paint) {
    paintContent();
    // Returning true stops the label's own painting of the content area, so only paintContent
    // draws it.
    return true;
  }
  // Only a student tile that is online and showing live video reports a click. The notice carries
  // the shelter state, the uid and the title text.
  if (event->type() == QEvent::MouseButtonRelease && isContentClickTarget(watched) && !m_bTeacherWnd && m_bOnline &&
      !m_bShowDefault && m_bHasVideoStream) {
    eosPublish("IsShelter", QVariantList{m_bShelter, QVariant::fromValue<qulonglong>(m_uid), m_pTitleLabel->text()});
  }
  // The event is still passed on, so the clicked widget handles it as well.
  return QLabel::eventFilter(watched, event);
}

// --- Mouse: nothing of its own in this program.

void XVideoWnd::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
}

void XVideoWnd::mouseReleaseEvent(QMouseEvent* event) {
  // Accepted and dropped, so releases and moves over the tile do not reach its parent.
  event->accept();
}

void XVideoWnd::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}

void XVideoWnd::enterEvent(QEvent* event) {
  QLabel::enterEvent(event);
}

void XVideoWnd::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
}

void XVideoWnd::resizeEvent(QResizeEvent* event) {
  // The placeholder is rescaled at every size change, before the base class handles the event.
  scaleDefaultPixmap();
  QLabel::resizeEvent(event);
}

void XVideoWnd::showEvent(QShowEvent* event) {
  // Bar heights and button visibility depend on the role, which can change after construction. So
  // they are set again each time the tile is shown.
  freshBtnPos();
  scaleDefaultPixmap();
  QLabel::showEvent(event);
}

void XVideoWnd::freshBtnPos() {
  if (m_bTeacherWnd) {
    m_pSeatBadge->hide();
    m_pTitleLabel->hide();
    m_pSeparatorLabel->hide();
    // Only the height of the scaled size is used: 216 x 32 for a teacher, 192 x 28 for a student.
    m_pBottomBar->setFixedHeight(widgetkit::ratioScale(216, 32).height());
  } else {
    m_pBottomBar->setFixedHeight(widgetkit::ratioScale(192, 28).height());
  }
  m_pMicGroup->setFixedSize(widgetkit::ratioScale(38, 22));
  // The camera button is hidden for both roles, leaving the microphone and its level icon.
  m_pCameraButton->hide();
  m_pMicGroup->setStyleSheet(
      QString(".QWidget{background:rgba(0,0,0,0.45);border-radius:%1px;}").arg(m_pMicGroup->height() / 2));
}
