/*
 * Opens a frameless window that loads the service's video player page in an embedded browser host,
 * addressed by the app host, the viewer's role (1 for a teacher, 0 otherwise) and the video
 * address. Commands from the window reach the page as a jsVideoControl event; commands from the
 * page are sent on through the media factory with the current user's uid. A finished load sets
 * isLoaded and emits sigLoadFinish; load errors are only logged.
 */
#include "xwebvideoplayer.h"

#include "logline.h"
#include "lumlivenetmgr.h"
#include "lumwebengine.h"
#include "platform/maskedtext.h"
#include "platform/secretmask.h"
#include "xglobaldata.h"
#include "xmeidafactory.h"

#include <QHBoxLayout>

XWebVideoPlayer::XWebVideoPlayer(const QString& videoUrl, QWidget* parent) : QWidget(parent), m_videoUrl(videoUrl) {
  // The video address goes in exactly as given: the player page reads it so.
  m_pageUrl = QUrl(LUMLiveNetMgr::instance()->getAppHost() +
                   QString("/tidal-bayhall/view/common/playVideo?role=%1&url=%2")
                       .arg(XGlobalData::instance()->isTeacher() ? 1 : 0)
                       .arg(m_videoUrl));
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
  createWeb();
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  // Without a page host the window stays an empty frame.
  if (m_pCefWidget) layout->addWidget(m_pCefWidget);
}

XWebVideoPlayer::~XWebVideoPlayer() {
  if (m_pCefWidget) {
    // Detached first so the window's child list no longer holds it when it is deleted.
    m_pCefWidget->setParent(nullptr);
    delete m_pCefWidget;
    m_pCefWidget = nullptr;
  }
}

void XWebVideoPlayer::createWeb() {
  // Calling again replaces any earlier host, which is deleted here.
  if (m_pCefWidget) {
    m_pCefWidget->setParent(nullptr);
    delete m_pCefWidget;
    m_pCefWidget = nullptr;
  }
  // Without a browser engine the page could never load: the player stays an empty frame.
  if (!lumwebengine::engineRunning()) {
    LUM_LOG_WARNING("XWebVideoPlayer", "createWeb", __LINE__) << "no browser engine runs: no player page";
    return;
  }
  m_pCefWidget = new lumwebengine(this, m_pageUrl, this, "QCefClient", "video");
  connect(m_pCefWidget, SIGNAL(LoadFinish()), this, SLOT(onDlgLoadFinish()));
  connect(m_pCefWidget, SIGNAL(LoadError(int, const QString&, const QString&)), this,
          SLOT(onDlgShowError(int, QString, QString)));
}

void XWebVideoPlayer::sendVideoControl(const QString& data) {
  // Does nothing when no host exists.
  if (m_pCefWidget) m_pCefWidget->sendJSEvent("jsVideoControl", {{"data", data}});
}

void XWebVideoPlayer::onVideoControl(QVariantMap map) {
  const QString type = map.value("type").toString();
  // The type is masked before logging.
  LUM_LOG_INFO("xDTClassRoom", "broadcast ", __LINE__) << "MSG: " << platform::maskedForLog(type);
  XMeidaFactory::instance()->sendMessage(4, static_cast<qint64>(XGlobalData::instance()->getCurUserInfo().uid), 0,
                                         type, map.value("ackType").toInt());
}

void XWebVideoPlayer::onShowMax() { showMaximized(); }

void XWebVideoPlayer::onClose() { emit sigClose(); }

void XWebVideoPlayer::onDlgLoadFinish() {
  m_loaded = true;
  emit sigLoadFinish();
}

void XWebVideoPlayer::onDlgShowError(int errCode, QString errorMsg, QString failedUrl) {
  LUM_LOG_INFO("XWebVideoPlayer", "onDlgShowError", __LINE__)
      << "errorCode: " << errCode << "errorMsg: " << errorMsg << "failedUrl: " << platform::maskedForLog(failedUrl);
}
