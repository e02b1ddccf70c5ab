#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <string>

#if defined(BROWSERWIDGET_LIBRARY)
#define BROWSERWIDGET_EXPORT Q_DECL_EXPORT
#else
#define BROWSERWIDGET_EXPORT Q_DECL_IMPORT
#endif

class QLabel;
class QMovie;
class QPushButton;
class QStackedWidget;
class XWebWidget;

// A web page as the programs show it: the browser page, a loading page while a load is under way and an
// error page (picture, error text, hint, reload button, optional close button) after a failed load or an
// uncaught page script error. The browser's notifications come out as the signals below; the static
// functions are the process-wide operations of the browser library.
//
// Order in a program: globalSetSwitch for the process-wide switches, initCefContext once before any
// widget exists (and before the application object); per widget setSwitch, setJsBridge, setCookie, the
// connections, load; unInitCefContext once after the widgets are gone. Everything on the GUI thread.
class BROWSERWIDGET_EXPORT BrowserWidget : public QWidget {
  Q_OBJECT

 public:
  explicit BrowserWidget(QWidget* parent = nullptr);
  ~BrowserWidget() override;

  // Starts the browser context of the process. Below 0 in the browser process; in an engine child
  // process the child's exit code, with which the program ends at once.
  static int initCefContext();
  static void unInitCefContext();

  // Process-wide switches (empty keys are ignored; the getters then give an empty text or false).
  static void globalSetSwitch(const QString& key, const QString& value);
  static QString globalGetSwitch(const QString& key);
  static bool globalHasSwitch(const QString& key);

  // Named actions through which the browser library calls the program.
  static void globalAddAction(const QString& name, std::function<void(const std::string&)> action);
  static bool globalHasAction(const QString& name);
  static void globalRemoveAction(const QString& name);

  // A session cookie for the URL's scheme and host; a load started afterwards carries it.
  static void setCookie(const QString& url, const QString& name, const QString& value);
  static void setCookie(const QUrl& url, const QString& name, const QString& value);

  // Switches of this widget's own view (no fallback to the process-wide ones).
  void setSwitch(const QString& key, const QString& value);
  QString getSwitch(const QString& key) const;
  bool hasSwitch(const QString& key) const;

  void load(const QString& url);
  void load(const QUrl& url);

  // These do nothing before the first accepted load.
  void runJSCode(const QString& code);
  // Sends a named event to the listeners of every frame. Values of type bool, int, unsigned int and
  // QChar (as int), unsigned 64-bit and double (as double) and text travel; others are left out.
  void sendJSEvent(const QString& name, const QVariantMap& data);
  // Answers the page call whose "callback" id this is, with the same conversion.
  void jsCallback(const QString& callbackId, const QVariantMap& result);

  // The object whose methods the page calls by name. It is held weakly: once it is destroyed, calls with
  // a callback are answered with errNo -1 and the rest dropped. Only the slots and invokable methods
  // declared by the object's own class are callable (none inherited, such as deleteLater); the second
  // form narrows them further to the given method names.
  void setJsBridge(QObject* bridge);
  void setJsBridge(QObject* bridge, const QStringList& methods);

  // Off-screen rendering: a picture painted over the page's frames, and the cursor reset.
  void setTopLayerPixmap(const QPixmap& picture);
  void clearCursor();

 signals:
  void sigLoadStart();
  void sigLoadEnd();
  void sigLoadError(int errorCode, QString errorMsg, QString failedUrl);
  void sigJsException(QVariantMap errInfo);
  void sigFileSelected(QString mode, QStringList paths);
  void sigPaint(QImage image);
  void sigClose();
  void sigShowErrorPage();

 public slots:
  // Loads the last accepted URL again; nothing before the first load.
  void reload();

 private:
  void checkParam();
  void showLoadError(int errorCode, const QString& errorMsg);
  void showScriptError(const QVariantMap& errInfo);

  QStackedWidget* stack_ = nullptr;
  XWebWidget* browserPage_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QLabel* errorTextLabel_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  bool loadingPageDisabled_ = false;
  bool errorPageDisabled_ = false;
  bool scriptErrorPageDisabled_ = false;
  QMovie* loadingMovie_ = nullptr;
};
