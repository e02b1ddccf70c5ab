#pragma once

#include "bridgemethods.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

class BrowserView;
class QEvent;
class QTimer;
class XWebWidget;
struct BrowserPaintFrame;

// The state behind XWebWidget: its view, the load state and timer, the bridge object, and the last
// off-screen frame.
class XWebWidgetPrivate : public QObject {
  Q_OBJECT

 public:
  enum LoadState { Idle = 0, Loading = 1, Finished = 2, Failed = 3 };

  explicit XWebWidgetPrivate(XWebWidget* owner);
  ~XWebWidgetPrivate() override;

  // Starts a load of the URL: the state, the timer and sigLoading, then the browser made or told.
  void startLoad(const QString& url);
  void restartLoad();

  // A browser notification (numbers 4025 to 4038); false when it is not one (wrong wParam).
  bool handleNotification(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam, long* result);
  // Any other message of the native window (off-screen input).
  bool handleInputMessage(std::uintptr_t window, unsigned int message, std::uintptr_t wParam,
                          std::intptr_t lParam, long* result);
  // The off-screen frame of WM_BROWSER_PAINT, deleted here.
  void handlePaintFrame(BrowserPaintFrame* frame);
  // Qt's input to the widget, as the window messages of the input handler; true when it keeps the
  // event from Qt.
  bool handleQtInput(QEvent* event);

  void sendEvent(const QString& name, const QVariantMap& data, bool callback);

  bool offScreen = false;
  QString renderMode;
  bool created = false;
  XWebWidget* owner = nullptr;
  BrowserView* view = nullptr;
  QImage frame;
  QPixmap topLayer;
  QPointer<QObject> bridge;
  BridgeMethods bridgeMethods;
  QString url;
  int loadState = Idle;
  int timeout = 60000;
  QTimer* timer = nullptr;  // a child of the owner, named "loadTimer"

 signals:
  void sigCreated();
  void sigClosed();
  void sigLoadStart();
  void sigLoadEnd();
  void sigLoadError(int errorCode, QString errorMsg, QString failedUrl);
  void sigJsException(QVariantMap errInfo);
  void sigCallMethod(QString method, QVariant arguments, QString callback);
  void sigInvokeMethod(QString method, QVariant arguments);
  void sigFileSelected(QString mode, QStringList paths);

 public slots:
  void onCallMethod(QString method, QVariant arguments, QString callback);
  void onInvokeMethod(QString method, QVariant arguments);

 private:
  void onTimeout();
  void startDrag();
};
