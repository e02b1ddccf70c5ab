// The classroom window's courseware video player: opened over the page when the teacher plays a video,
// with the lesson's own sound muted while it plays.
#include "xdtclassroom.h"

#include "comfunction.h"
#include "logline.h"
#include "platform/maskedtext.h"
#include "platform/secretmask.h"
#include "xmeidafactory.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"
#include "xwebvideoplayer.h"

XWebVideoPlayer* XDTClassRoom::videoPlayer() const { return qobject_cast<XWebVideoPlayer*>(m_webVideoPlayer.data()); }

void XDTClassRoom::showVideoPlayerWnd(QString url) { showVideoPlayerWnd(url, false); }

void XDTClassRoom::showVideoPlayerWnd(QString url, bool bFromTeacherTicked) {
  Q_UNUSED(bFromTeacherTicked);
  LUM_LOG_INFO("XDTClassRoom", "showVideoPlayerWnd", __LINE__) << "param url: " << platform::maskedForLog(url);
  if (m_webVideoPlayer) {
    const XWebVideoPlayer* current = videoPlayer();
    const QString currentUrl = current ? current->videoUrl() : QString();
    LUM_LOG_INFO("XDTClassRoom", "showVideoPlayerWnd", __LINE__) << "cur cur: " << platform::maskedForLog(currentUrl);
    // The same video keeps playing.
    if (current && current->isVisible() && currentUrl == url) return;
    m_webVideoPlayer->deleteLater();
    setWebVideoPlayer(nullptr);
  }
  auto* player = new XWebVideoPlayer(url, this);
  player->setObjectName(QStringLiteral("webVideoPlayer"));
  // The teacher's video commands reach this player from now on.
  setWebVideoPlayer(player);
  placeVideoPlayer();
  connect(player, &XWebVideoPlayer::sigClose, this, &XDTClassRoom::onWebVideoClose);
  // Minimised, whatever else the window system reports with it.
  if (windowState() & Qt::WindowMinimized) {
    player->hide();
  } else {
    player->raise();
    player->show();
  }
  player->update();
  // The lesson's sound would talk over the courseware video.
  media()->enableAudio(false);
}

void XDTClassRoom::onWebVideoClose() {
  media()->enableAudio(true);
  if (!m_webVideoPlayer) return;
  m_webVideoPlayer->deleteLater();
  setWebVideoPlayer(nullptr);
}

void XDTClassRoom::placeVideoPlayer() {
  const QWidget* page = coursewarePage();
  if (!m_webVideoPlayer || !page) return;
  m_webVideoPlayer->setGeometry(page->x(), page->y() + static_cast<int>(ComFunction::scaledHeight(40)), page->width(),
                                page->height());
}

void XDTClassRoom::restoreVideoPlayer() {
  XWebVideoPlayer* player = videoPlayer();
  if (!player || !player->isHidden()) return;
  if (windowState() & Qt::WindowMinimized) return;
  placeVideoPlayer();
  player->show();
  // The teacher stays in sight over the video once the player's page is there; a page that loaded
  // while the window was down sends no second load end.
  if (player->isLoaded())
    raiseTeacherTile();
  else
    connect(player, &XWebVideoPlayer::sigLoadFinish, this, &XDTClassRoom::raiseTeacherTile, Qt::UniqueConnection);
}

void XDTClassRoom::raiseTeacherTile() {
  if (m_videoWndMgr && m_videoWndMgr->teacherWnd()) m_videoWndMgr->teacherWnd()->raise();
}
