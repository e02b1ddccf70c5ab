// The classroom window's notices over the page: the remote-login box, the loading notice while the
// network is down, the box that shows or hides a classmate, and the reward animations with their sounds.
#include "xdtclassroom.h"

#include "logline.h"
#include "xglobaldata.h"
#include "xmediaplayer.h"
#include "xtoastloading.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include <widgetkit/xframeanimations.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xshadows.h>

#include <QCoreApplication>
#include <QLayout>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QUrl>

namespace {

constexpr int kFrameMs = 83;

// A reward of several beans plays its animation and sound once a bean, over the page, which the shade
// keeps from clicks meanwhile. The count comes from the service as any int: past what a tile's counter
// shows, more passes would show nothing new and could hold the page for days.
int rewardPasses(int count) { return qMin(count, XVideoWnd::kMaxBeans); }

QString soundFile(const char* path) { return QCoreApplication::applicationDirPath() + QLatin1String(path); }

}  // namespace

XMessageBox* XDTClassRoom::loginBox() const { return m_loginBox; }
XMessageBox* XDTClassRoom::shelterBox() const { return m_shelterBox; }
xSequenceFrame* XDTClassRoom::beanAnimation() const { return m_beanGif; }

void XDTClassRoom::onLoginDialog() {
  if (m_loginBox) return;
  auto* box = new XMessageBox(this);
  m_loginBox = box;
  connect(box, &XMessageBox::sigClose, this, &XDTClassRoom::backLogin);
  box->setBoxType(1);
  box->setText(QStringLiteral("账号已在别处登录！"));
  box->setOkText(QStringLiteral("返回登陆"));
  box->setEffect(2, 10);
  box->show();
}

void XDTClassRoom::startRecoverLoading() {
  if (m_loadingToast && !m_loadingToast->isHidden()) return;
  delete m_loadingAnim;
  m_loadingAnim = nullptr;
  delete m_loadingToast;
  m_loadingToast = nullptr;
  m_loadingAnim = new XPicAnimWidget();
  m_loadingToast = new XToastLoading(this);
  m_loadingAnim->setInfo(QStringLiteral("/ic_jz"), 80);
  m_loadingToast->setAnimation(m_loadingAnim);
  m_loadingToast->setText(QStringLiteral("加载中，请稍后..."));
  m_loadingAnim->showAnim();
  m_loadingToast->show();
}

void XDTClassRoom::stopRecoverLoading() {
  if (m_loadingToast) m_loadingToast->hide();
  if (m_loadingAnim) m_loadingAnim->hideAnim();
  // The page missed the teacher's commands while the network was down: it fetches its state again.
  if (m_page) m_page->pullImage();
}

void XDTClassRoom::onIsShelter(QVariantList params) {
  if (params.size() < 2) return;
  const bool ask = params[0].toBool();
  const quint64 uid = params[1].toULongLong();
  const quint64 own = m_videoWndMgr ? static_cast<quint64>(m_videoWndMgr->ownUid())
                                    : XGlobalData::instance()->getCurUserInfo().uid;
  if (uid == own || m_shelterBox) return;
  auto* box = new XMessageBox(this);
  m_shelterBox = box;
  connect(box, &XMessageBox::sigClose, this, [this, ask, uid] {
    if (m_shelterBox) m_shelterBox->close();
    m_shelterBox.clear();
    XGlobalData::instance()->setUserShelter(uid, !ask);
    sendDotEvent(QStringLiteral("RQ_E7_3_2"));
    if (m_videoWndMgr) m_videoWndMgr->refreshShelter(uid);
  });
  connect(box, &XMessageBox::sigCancle, this, [this] {
    if (m_shelterBox) m_shelterBox->close();
    m_shelterBox.clear();
  });
  if (ask) {
    box->setText(QStringLiteral("确定要看到这个宝贝吗？"));
    box->setOkText(QStringLiteral("看"));
    box->setCancleText(QStringLiteral("不看"));
  } else {
    box->setText(QStringLiteral("确定不想要看到这个宝贝吗？"));
    box->setOkText(QStringLiteral("不看"));
    box->setCancleText(QStringLiteral("看"));
  }
  box->setEffect(2, 10);
  box->show();
}

void XDTClassRoom::playBeanSound(const QString& file) {
  if (!m_beanSoundPlayer) m_beanSoundPlayer = new QMediaPlayer(this);
  m_beanSoundPlayer->setMedia(QMediaContent(QUrl::fromLocalFile(file)));
  m_beanSoundPlayer->play();
}

void XDTClassRoom::playOneBeanGif() {
  playBeanSound(soundFile("/resources/audio/addOnebean.mp3"));
  startBeanGif(QStringLiteral("/gif/well/1_"), 49, QSize(738, 561), 0);
  m_beanSoundPlayer->play();
  sendDotEvent(QStringLiteral("RQ_E11_0_1"));
}

void XDTClassRoom::playMoreBeanGif(int count) {
  count = rewardPasses(count);
  auto* sound = new XMediaPlayer(soundFile("/resources/audio/bean+3+5.mp3"), this);
  sound->setObjectName(QStringLiteral("beanSound"));
  connect(sound, &XMediaPlayer::playFinish, sound, &QObject::deleteLater);
  sound->setPlayCount(count);
  sound->play();
  startBeanGif(QStringLiteral("/gif/bean+3+5/beans_"), 15, QSize(747, 552), count);
}

void XDTClassRoom::playAllBeanGif() {
  playBeanSound(soundFile("/resources/audio/addAllBean.mp3"));
  startBeanGif(QStringLiteral("/gif/qunfa/1_"), 28, QSize(738, 535), 0);
}

void XDTClassRoom::startBeanGif(const QString& prefix, int frames, QSize size, int loops) {
  if (m_beanGif) {
    m_beanGif->deleteLater();
    m_beanGif.clear();
  }
  // The classroom's own: a window manager keeps it and its shade over the classroom, not under it.
  auto* gif = new xSequenceFrame(this);
  gif->setObjectName(QStringLiteral("beanAnimation"));
  m_beanGif = gif;
  connect(gif, &xSequenceFrame::gifLoadEnd, this, &XDTClassRoom::unInitBeanGif);
  gif->setSize(size.width(), size.height());
  gif->setMaxImageCount(frames);
  gif->setTime(kFrameMs);
  gif->setImagePath(prefix);
  if (loops > 0) gif->setLoop(loops);
  // Over a minimised classroom neither the shade nor the animation is mapped (a window manager may bring
  // the classroom back for a window that belongs to it and maps): they show once the classroom is back.
  gif->setShadowWindow(pageScreenRect());
  gif->start();
  // Minimised, whatever else the window system reports with it (some managers report a frameless
  // window that fills the desktop as maximised too).
  if (windowState() & Qt::WindowMinimized)
    gif->Hide();
  else
    gif->show();
}

void XDTClassRoom::unInitBeanGif() {
  if (m_beanGif) m_beanGif->deleteLater();
  m_beanGif.clear();
}

void XDTClassRoom::restoreBeanGif() {
  if (!m_beanGif || !m_beanGif->isHidden()) return;
  if (windowState() & Qt::WindowMinimized) return;
  if (CShadeWidget* shade = m_beanGif->shadeWindow()) shade->show();
  m_beanGif->show();
}

QRect XDTClassRoom::pageScreenRect() const {
  // The courseware page sits in the page container; before it exists the container stands in.
  QWidget* page = ui.docmentWnd;
  if (QLayout* layout = ui.docmentWnd->layout()) {
    if (layout->count() > 0 && layout->itemAt(0)->widget()) page = layout->itemAt(0)->widget();
  }
  return QRect(page->mapToGlobal(QPoint(0, 0)), page->size());
}
