#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// The web page the lesson-list window shows (login, lesson list, device test): loads addresses, takes
// named page events, sets the session cookie, and says when a load finished or failed. The page's script
// object talks to the bridge object it was made with.
class ClassListPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  virtual void loadUrl(const QString& url) = 0;
  virtual void sendJSEvent(const QString& name, const QVariantMap& payload) = 0;
  // Sets the cookie "lumuss" = value for url in the page's cookie store.
  virtual void setSessionCookie(const QString& url, const QString& value) = 0;

  // Makes the page under parent: bridge becomes the page's script object, named objectName, and url is
  // loaded. The program's factory makes the browser page; tests put in their own.
  using Factory = std::function<ClassListPage*(QWidget* parent, const QString& url, QObject* bridge,
                                               const QString& objectName)>;
  static void setFactory(Factory factory);
  // Null when no factory is set.
  static ClassListPage* create(QWidget* parent, const QString& url, QObject* bridge, const QString& objectName);

 signals:
  void LoadFinish();
  void LoadError(int errorCode, QString errorMsg, QString failedUrl);
};
