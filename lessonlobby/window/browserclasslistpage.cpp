/*
 * Hosts the lesson-list page in a lumwebengine that fills the widget and passes the host's load
 * signals on as the base class's. install() registers this class as the factory behind
 * ClassListPage::create.
 */
#include "browserclasslistpage.h"

#include "lumwebengine.h"

#include <QDir>
#include <QHBoxLayout>

namespace {

// The engine loads addresses only; the local error page comes as a path.
QString addressOf(const QString& text) {
  if (text.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(QDir::cleanPath(text)).toString();
  return text;
}

}  // namespace

BrowserClassListPage::BrowserClassListPage(QWidget* parent, const QString& url, QObject* bridge,
                                           const QString& objectName)
    : ClassListPage(parent) {
  setObjectName(QStringLiteral("classListPage"));
  auto* layout = new QHBoxLayout(this);
  // With zero spacing and margins the host covers the whole page.
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_host = new lumwebengine(this, QUrl(addressOf(url)), bridge, objectName, QString());
  layout->addWidget(m_host);
  // Forwarding to the base signals lets the window listen to any ClassListPage without knowing the
  // engine behind it.
  connect(m_host, &lumwebengine::LoadFinish, this, &ClassListPage::LoadFinish);
  connect(m_host, &lumwebengine::LoadError, this, &ClassListPage::LoadError);
}

BrowserClassListPage::~BrowserClassListPage() = default;

QUrl BrowserClassListPage::url() const { return m_host->url(); }

void BrowserClassListPage::loadUrl(const QString& url) { m_host->loadUrl(addressOf(url)); }

void BrowserClassListPage::sendJSEvent(const QString& name, const QVariantMap& payload) {
  m_host->sendJSEvent(name, payload);
}

void BrowserClassListPage::setSessionCookie(const QString& url, const QString& value) {
  lumwebengine::setSessionCookie(url, value);
}

void BrowserClassListPage::install() {
  // Replaces any factory set earlier.
  ClassListPage::setFactory([](QWidget* parent, const QString& url, QObject* bridge, const QString& name) {
    return new BrowserClassListPage(parent, url, bridge, name);
  });
}
