/*
 * Shows a web page in a widget whose stack first holds a looping GIF page; the browser joins the
 * stack and comes forward on the first of load start, load end or load error. Each address, at
 * construction or through loadUrl, gets the version query before it loads. The first load waits
 * for the event loop, later ones start at once. Switch and script event calls pass straight to
 * BrowserWidget, giving empty or false when no browser is there.
 */
#include "lumwebengine.h"

#include "platform/startmarks.h"

#include <browserwidget/browserwidget.h>
#include <cefengine/engineruntime.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Sent with every loaded address as vn and vc by appendVersionQuery.
constexpr const char* kVersionName = "27_2.0.6_34";
constexpr int kVersionCode = 34;

}  // namespace

lumwebengine::lumwebengine(QWidget* parent, QUrl url, QObject* bridge, const QString& /*name*/, const QString& kind)
    : QWidget(parent), m_url(std::move(url)), m_bridge(bridge) {
  setAttribute(Qt::WA_Mapped, true);
  setWindowFlags(Qt::FramelessWindowHint);

  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  layout->addWidget(m_stack);

  m_browser = new BrowserWidget;
  // Hidden and outside the stack until showBrowser adds it, so the loading page alone shows first.
  m_browser->setVisible(false);
  m_browser->setJsBridge(m_bridge);
  // String-based connections are matched at run time: a changed signature shows only as a warning
  // from connect, not as a build error.
  connect(m_browser, SIGNAL(sigLoadEnd()), this, SLOT(OnLoadFinished()));
  connect(m_browser, SIGNAL(sigLoadStart()), this, SLOT(OnLoadStart()));
  connect(m_browser, SIGNAL(sigLoadError(int, QString, QString)), this, SLOT(OnLoadError(int, QString, QString)));

  m_loadingPage = new QWidget;
  auto* loadingLayout = new QHBoxLayout(m_loadingPage);
  m_animation = new QLabel;
  m_animation->setAlignment(Qt::AlignCenter);
  loadingLayout->addWidget(m_animation, 0, Qt::AlignCenter);
  const QString movieFile = QCoreApplication::applicationDirPath() +
                            (kind == "video" ? "/resources/gif/videoLoading.gif" : "/resources/gif/loading.gif");
  m_movie = new QMovie(movieFile, QByteArray(), this);
  m_movie->setCacheMode(QMovie::CacheAll);
  m_animation->setMovie(m_movie);
  m_movie->start();

  m_stack->addWidget(m_loadingPage);
  m_stack->setCurrentWidget(m_loadingPage);

  m_url = QUrl(appendVersionQuery(m_url.toString()));
  startFirstLoad();
}

// The creator sets the view's switches and the session cookie right after construction; the load waits
// for them: it starts from the event loop, after the engine has stored every cookie written so far.
void lumwebengine::startFirstLoad() {
  // The widget may be gone before the deferred load runs; the guard then makes the load do
  // nothing.
  QPointer<lumwebengine> self(this);
  const auto load = [self] {
    if (self && self->m_browser) self->m_browser->load(self->m_url);
  };
  if (!cefstandin::RunOnUiAfterPendingIo(load)) QTimer::singleShot(0, this, load);
}

lumwebengine::~lumwebengine() {
  // The browser has no parent until showBrowser puts it in the stack, so the widget tree would not
  // always delete it; deleting it here covers both cases.
  delete m_browser;
  m_browser = nullptr;
}

QString lumwebengine::appendVersionQuery(const QString& url) {
  const QString pair = QString("vn=%1&vc=%2").arg(kVersionName).arg(kVersionCode);
  return url + (url.contains('?') ? "&" : "?") + pair;
}

void lumwebengine::loadUrl(const QString& url) {
  m_url = QUrl(appendVersionQuery(url));
  if (m_browser) m_browser->load(m_url);
}

void lumwebengine::sendJSEvent(const QString& name, const QVariantMap& data) {
  if (m_browser) m_browser->sendJSEvent(name, data);
}

void lumwebengine::setSwitch(const QString& key, const QString& value) {
  if (m_browser) m_browser->setSwitch(key, value);
}

QString lumwebengine::getSwitch(const QString& key) const { return m_browser ? m_browser->getSwitch(key) : QString(); }

bool lumwebengine::hasSwitch(const QString& key) const { return m_browser && m_browser->hasSwitch(key); }

bool lumwebengine::engineRunning() { return cefstandin::EngineProfile() != nullptr; }

void lumwebengine::setSessionCookie(const QString& url, const QString& value) {
  BrowserWidget::setCookie(url, "lumuss", value);
}

void lumwebengine::showBrowser() {
  if (!m_browser) return;
  // Called on every load start, end and error: the index check adds the browser to the stack only
  // once.
  if (m_stack->indexOf(m_browser) < 0) m_stack->addWidget(m_browser);
  m_stack->setCurrentWidget(m_browser);
}

void lumwebengine::OnLoadStart() { showBrowser(); }

void lumwebengine::OnLoadFinished() {
  platform::markStart("page-load-end");
  if (m_browser) m_browser->sendJSEvent("moveDiv", QVariantMap());
  emit LoadFinish();
  showBrowser();
}

void lumwebengine::OnLoadError(int errorCode, QString errorMsg, QString failedUrl) {
  // A failed load also leaves the loading page, so the animation does not stay in place of the
  // page.
  showBrowser();
  emit LoadError(errorCode, errorMsg, failedUrl);
}
