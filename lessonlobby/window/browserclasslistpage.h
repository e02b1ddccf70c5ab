#pragma once

#include "classlistpage.h"

#include <QUrl>

class BrowserWidget;

// The lesson-list page in a browser view: every address is loaded with the program's version query
// ("vn", "vc"), a local file path as a file address; the browser's load end and load errors come out as
// LoadFinish and LoadError.
class BrowserClassListPage : public ClassListPage {
  Q_OBJECT

 public:
  BrowserClassListPage(QWidget* parent, const QString& url, QObject* bridge);
  ~BrowserClassListPage() override;

  void loadUrl(const QString& url) override;
  void sendJSEvent(const QString& name, const QVariantMap& payload) override;
  void setSessionCookie(const QString& url, const QString& value) override;

  QUrl url() const { return m_url; }
  BrowserWidget* browser() const { return m_browser; }

  // The address with "vn" and "vc" added to its query ("&" when it has one).
  static QString appendVersionQuery(const QString& url);
  // Makes the program's pages browser pages.
  static void install();

 private:
  BrowserWidget* m_browser = nullptr;
  QUrl m_url;
};
