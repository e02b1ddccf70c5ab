/*
 * Keeps the browser side of XWebWidget: it creates or drives the browser view for each load, times
 * the load, and turns the browser's notifications into signals. A load runs from startLoad or
 * restartLoad to the view, then back through handleNotification, which moves loadState from
 * Loading to Finished or Failed and stops the timer. Page calls arrive as sigCallMethod or
 * sigInvokeMethod. They are queued to onCallMethod or onInvokeMethod and reach the bridge object
 * only through methods that bridgeMethods finds; answers go back through sendEvent. The first
 * startLoad creates the browser, and restartLoad and sendEvent do nothing before it has.
 */
#include "browsermessage.h"
#include "browserview.h"
#include "notificationtext.h"
#include "pagecall.h"
#include "pageevent.h"
#include "platform/maskedtext.h"
#include "xcefevent.h"
#include "xcefsetting.h"
#include "xwebwidget.h"
#include "xwebwidget_p.h"

#include <QCursor>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <memory>

namespace {

const char kOffScreenRenderingEnabled[] = "off-screen-rendering-enabled";
const char kRenderMode[] = "render-mode";

}  // namespace

XWebWidgetPrivate::XWebWidgetPrivate(XWebWidget* owner) : owner(owner) {
  // Off-screen mode is read once, from the process-wide settings, when the private object is made.
  offScreen = XCefSetting::IniStance()->HasSwitch(kOffScreenRenderingEnabled);
  timer = new QTimer(owner);
  timer->setObjectName("loadTimer");
  // The timer repeats, so a load that stays unfinished reports a time-out once per interval until
  // an end or an error stops it.
  timer->setSingleShot(false);
  timer->setInterval(timeout);
  connect(timer, &QTimer::timeout, this, &XWebWidgetPrivate::onTimeout);
  // Queued connections make the bridge run on a later turn of the event loop rather than inside
  // handleNotification.
  connect(this, &XWebWidgetPrivate::sigCallMethod, this, &XWebWidgetPrivate::onCallMethod, Qt::QueuedConnection);
  connect(this, &XWebWidgetPrivate::sigInvokeMethod, this, &XWebWidgetPrivate::onInvokeMethod,
          Qt::QueuedConnection);
}

XWebWidgetPrivate::~XWebWidgetPrivate() {
  // The browser is closed only if it was created. The view is deleted either way, and deleting a
  // null view does nothing.
  if (created && view) {
    view->CloseBrowser();
    created = false;
  }
  delete view;
  view = nullptr;
  // The timer is the owner's child; it must not call back into a private object that has gone.
  timer->stop();
  disconnect(timer, nullptr, this, nullptr);
}

void XWebWidgetPrivate::startLoad(const QString& text) {
  const QUrl parsed(text, QUrl::TolerantMode);
  if (!parsed.isValid()) {
    // An invalid URL is logged in masked form and returns before any state changes, so neither
    // sigLoading nor a browser load follows.
    qWarning().noquote() << "load invalid url:" << platform::maskedForLog(text);
    return;
  }
  url = text;
  loadState = Loading;
  // Starting an active QTimer restarts it, so a new load counts its time-out from now.
  timer->start(timeout);
  emit owner->sigLoading();
  // The first successful startLoad creates the browser with the URL; later calls reuse it through
  // Load.
  if (created) {
    view->Load(url.toStdString());
    return;
  }
  view->CreateBrowser(url.toStdString());
  // The view's own render-mode switch wins. The process-wide value is used only when the view's
  // value is empty.
  renderMode = QString::fromStdString(view->GetSwitchValue(kRenderMode));
  if (renderMode.isEmpty()) renderMode = QString::fromStdString(XCefSetting::IniStance()->GetSwitchValue(kRenderMode));
  created = true;
}

void XWebWidgetPrivate::restartLoad() {
  // Without a created browser, nothing has loaded and there is no view to repeat the URL, so the
  // call does nothing.
  if (!created) return;
  loadState = Loading;
  timer->start(timeout);
  emit owner->sigLoading();
  view->Load(url.toStdString());
}

// loadState is left at Loading, so a later end or error notification is still accepted after a
// time-out.
void XWebWidgetPrivate::onTimeout() { emit sigLoadError(-1, "load time out.", url); }

bool XWebWidgetPrivate::handleNotification(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam,
                                           long* result) {
  // Only messages whose wParam carries the browser's marker are notifications; for anything else
  // the caller gets false and can try the message elsewhere.
  if (wParam != BROWSER_MSG_MAGIC) return false;
  if (result) *result = 0;
  // The paint notification carries a frame, not text, so it is handed on before lParam is taken as
  // an owned string below.
  if (message == WM_BROWSER_PAINT) {
    handlePaintFrame(reinterpret_cast<BrowserPaintFrame*>(lParam));
    return true;
  }
  // The text belongs to the receiver whatever becomes of the notification.
  std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
  switch (message) {
    case WM_BROWSER_CREATED:
      // Once the browser exists, its visibility and size are matched to the widget's.
      if (owner->isVisible()) {
        view->Show();
      } else {
        view->Hide();
      }
      view->Resize(owner->width(), owner->height());
      emit sigCreated();
      break;
    case WM_BROWSER_LOAD_START:
      // A start outside Loading, for example after a failed load, is only logged.
      if (loadState == Loading) {
        emit sigLoadStart();
      } else {
        qDebug().noquote() << "loadstart receive when load state is" << loadState;
      }
      break;
    case WM_BROWSER_LOAD_END:
      // The timer stops for any end, even one that is only logged because the state is not
      // Loading.
      timer->stop();
      if (loadState == Loading) {
        loadState = Finished;
        emit sigLoadEnd();
      } else {
        qDebug().noquote() << "loadend receive when load state is" << loadState;
      }
      break;
    case WM_BROWSER_LOAD_ERROR: {
      timer->stop();
      // An error after Finished or Failed is only logged, so the first failure's state and signal
      // stand.
      if (loadState != Loading) {
        qDebug().noquote() << "loaderror receive when load state is" << loadState;
        break;
      }
      loadState = Failed;
      const LoadErrorNotice notice = readLoadError(notificationObject(text.get()));
      emit sigLoadError(notice.errorCode, notice.errorText, notice.failedUrl);
      break;
    }
    case WM_BROWSER_CALL_METHOD: {
      const QJsonObject object = notificationObject(text.get());
      emit sigCallMethod(object.value("method").toString(), pagecall::argumentsOf(object),
                         object.value("callback").toString());
      break;
    }
    case WM_BROWSER_INVOKE_METHOD: {
      const QJsonObject object = notificationObject(text.get());
      emit sigInvokeMethod(object.value("method").toString(), pagecall::argumentsOf(object));
      break;
    }
    case WM_BROWSER_JS_EXCEPTION:
      emit sigJsException(notificationObject(text.get()).toVariantMap());
      break;
    case WM_BROWSER_BEFORE_CLOSE:
      // The browser has gone; its window goes with the native window it lived in.
      owner->destroy(true, true);
      emit sigClosed();
      break;
    case WM_BROWSER_FILE_DIALOG: {
      const FileDialogNotice notice = readFileDialog(notificationObject(text.get()));
      emit sigFileSelected(notice.mode, notice.paths);
      break;
    }
    default:  // cookies, download progress, render process and plug-in ends: not used here
      break;
  }
  return true;
}

void XWebWidgetPrivate::sendEvent(const QString& name, const QVariantMap& data, bool callback) {
  // Nothing is sent before the browser exists or for an empty name.
  if (!created || name.isEmpty()) return;
  XCefEvent event(name.toStdString());
  fillPageEventProperties(event, data);
  if (callback) {
    view->SendCallbackEvent(event);
  } else {
    view->SendJavaScriptEvent(event);
  }
}

void XWebWidgetPrivate::onCallMethod(QString method, QVariant arguments, QString callback) {
  const QVariantMap map = pagecall::callArgument(arguments, callback);
  if (bridge) {
    // An empty map looks for a method without parameters; any non-empty map needs a method with
    // one QVariantMap parameter.
    const QMetaMethod target = bridgeMethods.find(bridge, method, map.isEmpty() ? QByteArray() : "QVariantMap");
    if (!target.isValid()) {
      qWarning().noquote() << "page called a method the bridge does not offer:" << method;
      return;
    }
    if (map.isEmpty()) {
      // The bridge method is queued, so it runs on a later turn of the event loop.
      target.invoke(bridge, Qt::QueuedConnection);
    } else {
      target.invoke(bridge, Qt::QueuedConnection, Q_ARG(QVariantMap, map));
    }
    return;
  }
  // Without a bridge, a call with a callback is answered at once with errNo -1, so the page's
  // callback gets a result. A call without a callback gets nothing.
  if (created && !callback.isEmpty()) {
    QVariantMap answer;
    answer.insert("errNo", -1);
    answer.insert("errMsg", QString("not found js bridge."));
    sendEvent(callback, answer, true);
  }
}

void XWebWidgetPrivate::onInvokeMethod(QString method, QVariant arguments) {
  // onDragAreaMouse is handled here before the bridge check, so the drag works without a bridge.
  if (method == "onDragAreaMouse") {
    startDrag();
    return;
  }
  if (!bridge) return;
  const pagecall::InvokeArgument argument = pagecall::invokeArgument(method, arguments);
  QByteArray type;
  // The argument's kind picks the parameter type to look for: QVariantMap, QVariantList, or an
  // empty type for a method without parameters.
  if (argument.kind == pagecall::InvokeArgument::Map) type = "QVariantMap";
  if (argument.kind == pagecall::InvokeArgument::List) type = "QVariantList";
  const QMetaMethod target = bridgeMethods.find(bridge, method, type);
  if (!target.isValid()) {
    qWarning().noquote() << "page invoked a method the bridge does not offer:" << method;
    return;
  }
  switch (argument.kind) {
    case pagecall::InvokeArgument::Map:
      target.invoke(bridge, Qt::QueuedConnection, Q_ARG(QVariantMap, argument.map));
      break;
    case pagecall::InvokeArgument::List:
      target.invoke(bridge, Qt::QueuedConnection, Q_ARG(QVariantList, argument.list));
      break;
    case pagecall::InvokeArgument::None:
      target.invoke(bridge, Qt::QueuedConnection);
      break;
  }
}

// The page's drag area moves the top-level window, as its title bar would.
void XWebWidgetPrivate::startDrag() {
  // Any mouse grab in the application is released first, so the system move gets the pointer.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QWidget* top = owner->window();
  if (QWindow* window = top ? top->windowHandle() : nullptr) {
    if (!window->startSystemMove()) qDebug().noquote() << "window drag not available at" << QCursor::pos();
  }
}
