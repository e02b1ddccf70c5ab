#include "browserclasslistpage.h"

#include <browserwidget/browserwidget.h>

#include <QDir>
#include <QHBoxLayout>

namespace {

const char kVersionName[] = "27_2.0.6_34";
constexpr int kVersionCode = 34;

// A local path (the error page beside the program) becomes a file address; the engine loads addresses only.
QString addressOf(const QString& text) {
  if (text.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(QDir::cleanPath(text)).toString();
  return text;
}

}  // namespace

BrowserClassListPage::BrowserClassListPage(QWidget* parent, const QString& url, QObject* bridge)
    : ClassListPage(parent) {
  setObjectName(QStringLiteral("classListPage"));
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_browser = new BrowserWidget(this);
  m_browser->setObjectName(QStringLiteral("classListBrowser"));
  m_browser->setJsBridge(bridge);
  layout->addWidget(m_browser);
  connect(m_browser, &BrowserWidget::sigLoadEnd, this, &ClassListPage::LoadFinish);
  connect(m_browser, &BrowserWidget::sigLoadError, this, &ClassListPage::LoadError);
  loadUrl(url);
}

BrowserClassListPage::~BrowserClassListPage() = default;

QString BrowserClassListPage::appendVersionQuery(const QString& url) {
  return url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&vn=%1&vc=%2") : QStringLiteral("?vn=%1&vc=%2"))
                   .arg(QLatin1String(kVersionName))
                   .arg(kVersionCode);
}

void BrowserClassListPage::loadUrl(const QString& url) {
  const QString address = appendVersionQuery(addressOf(url));
  m_url = QUrl(address);
  m_browser->load(address);
}

void BrowserClassListPage::sendJSEvent(const QString& name, const QVariantMap& payload) {
  if (m_browser) m_browser->sendJSEvent(name, payload);
}

void BrowserClassListPage::setSessionCookie(const QString& url, const QString& value) {
  BrowserWidget::setCookie(url, QStringLiteral("lumuss"), value);
}

void BrowserClassListPage::install() {
  ClassListPage::setFactory([](QWidget* parent, const QString& url, QObject* bridge, const QString&) {
    return new BrowserClassListPage(parent, url, bridge);
  });
}
