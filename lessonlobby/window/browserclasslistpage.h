#pragma once

#include "classlistpage.h"

#include <QUrl>

class lumwebengine;

// The lesson-list page in the programs' page host (`lumwebengine`, a browser view with its loading
// animation and the program's version query). A local file path (the error page beside the program) is
// handed over as a file address; the host's load end and load errors come out as LoadFinish and LoadError.
class BrowserClassListPage : public ClassListPage {
  Q_OBJECT

 public:
  BrowserClassListPage(QWidget* parent, const QString& url, QObject* bridge, const QString& objectName);
  ~BrowserClassListPage() override;

  void loadUrl(const QString& url) override;
  void sendJSEvent(const QString& name, const QVariantMap& payload) override;
  void setSessionCookie(const QString& url, const QString& value) override;

  // The address as loaded, with the version query.
  QUrl url() const;
  lumwebengine* host() const { return m_host; }

  // Makes the program's pages browser pages.
  static void install();

 private:
  lumwebengine* m_host = nullptr;
};
