#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

class BrowserWidget;
class QLabel;
class QMovie;
class QStackedWidget;

// The small widget through which both programs show a web page: a loading animation until the browser
// starts to load, then the browser page. The page's address carries the program's version ("vn", "vc"),
// the page calls the given bridge object's slots and receives named events; the end of a load and load
// errors come out as signals.
//
// The first load starts from the event loop right after construction, once the engine has stored the
// cookies written so far, so that the creator's per-view switches (the courseware rules) and session
// cookie are in place for it, as the browser widget's calling order asks.
class lumwebengine : public QWidget {
  Q_OBJECT

 public:
  // name is the page's script object name, which the process-wide switch "js-object-name" sets; it is
  // accepted and not used. kind "video" chooses the video loading animation, any other the ordinary one.
  lumwebengine(QWidget* parent, QUrl url, QObject* bridge, const QString& name, const QString& kind);
  ~lumwebengine() override;

  // The address as loaded, with the version query.
  QUrl url() const { return m_url; }

  void sendJSEvent(const QString& name, const QVariantMap& data);
  void setSwitch(const QString& key, const QString& value);
  QString getSwitch(const QString& key) const;
  bool hasSwitch(const QString& key) const;

  // Whether the browser engine of this process runs, so that a page can load at all.
  static bool engineRunning();

  // The session cookie "lumuss" for the URL's scheme and host.
  static void setSessionCookie(const QString& url, const QString& value);

  void loadUrl(const QString& url);
  // The text followed by "?vn=...&vc=..." ("&" when it already holds a "?").
  static QString appendVersionQuery(const QString& url);

 signals:
  void LoadFinish();
  void LoadError(int errorCode, QString errorMsg, QString failedUrl);

 public slots:
  void OnLoadFinished();
  void OnLoadStart();
  void OnLoadError(int errorCode, QString errorMsg, QString failedUrl);

 private:
  void startFirstLoad();
  void showBrowser();

  QUrl m_url;
  BrowserWidget* m_browser = nullptr;
  QStackedWidget* m_stack = nullptr;
  QWidget* m_loadingPage = nullptr;
  QLabel* m_animation = nullptr;
  QObject* m_bridge = nullptr;
  QMovie* m_movie = nullptr;
};
