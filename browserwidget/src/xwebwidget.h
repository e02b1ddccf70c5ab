#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

class BrowserWidget;
class XWebWidgetPrivate;

// The browser page of BrowserWidget: a frameless child with a native window of its own, which is both
// the parent of the browser window and the receiver of the browser's notifications. It keeps the load
// state with its time-out and hands the page's calls to the program's bridge object.
class XWebWidget : public QWidget {
  Q_OBJECT

 public:
  explicit XWebWidget(BrowserWidget* owner);
  ~XWebWidget() override;

  void load(const QString& url);
  void load(const QUrl& url);
  // A new load of the last accepted URL; nothing before the first load.
  void reload();

  void setSwitch(const QString& key, const QString& value);
  QString getSwitch(const QString& key) const;
  bool hasSwitch(const QString& key) const;

  // Used from the next start of the load timer on.
  void setLoadTimeout(int milliseconds);
  void setBridge(QObject* bridge);
  void setBridge(QObject* bridge, const QStringList& methods);

  void runJavaScript(const QString& code);
  void sendJavaScriptEvent(const QString& name, const QVariantMap& data);
  void sendCallbackEvent(const QString& callbackId, const QVariantMap& data);

  void setTopLayerPixmap(const QPixmap& picture);
  void clearCursor();

 signals:
  void sigLoading();
  void sigLoadStart();
  void sigLoadEnd();
  void sigLoadError(int errorCode, QString errorMsg, QString failedUrl);
  void sigJsException(QVariantMap errInfo);
  void sigFileSelected(QString mode, QStringList paths);
  void sigPaint(QImage image);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
  // The browser library's notifications arrive as posted window messages; they go through nativeEvent
  // as the window's own messages do.
  bool event(QEvent* event) override;

 private:
  friend class XWebWidgetPrivate;
  XWebWidgetPrivate* d = nullptr;  // set once the constructor has made it; events come before that
};
