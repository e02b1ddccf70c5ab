/*
 * Hosts the browser view in a widget with its own native window and forwards public calls to
 * XWebWidgetPrivate, which holds the view, load state, time-out and bridge. Calls into the view
 * wait until the private reports it created. Native messages in the notification range go to the
 * notification handler and all others to the input handler; posted messages are rebuilt as native
 * ones so they take the same path.
 */
#include "xwebwidget.h"

#include "browserview.h"
#include "browserwidget/browserwidget.h"
#include "platform/nativemessage.h"
#include "platform/postedmessage.h"
#include "xcefevent.h"
#include "xwebwidget_p.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

namespace {

// The browser notifications; every other message of the window is input.
constexpr unsigned int kFirstNotification = 4025;
// Both ends are included, so fourteen message numbers count as notifications.
constexpr unsigned int kLastNotification = 4038;

}  // namespace

XWebWidget::XWebWidget(BrowserWidget* owner) : QWidget(owner) {
  d = new XWebWidgetPrivate(this);
  // The native window is the browser window's parent; the widget itself receives the notifications.
  winId();
  d->view = new BrowserView(this, this);
  setWindowFlag(Qt::FramelessWindowHint);
  // On X11 a translucent native child gets a 32-bit visual that the backing store of an opaque top-level
  // cannot draw into, so the browser window inside it would never show; an opaque one shows under
  // opaque and translucent top-levels alike.
  if (QGuiApplication::platformName() != "xcb") setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Without a primary screen, the widget keeps Qt's default size until a layout resizes it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) resize(screen->availableGeometry().size());
  // The private's signals are queued here, and BrowserWidget queues its public signals once more.
  connect(d, &XWebWidgetPrivate::sigLoadStart, this, &XWebWidget::sigLoadStart, Qt::QueuedConnection);
  connect(d, &XWebWidgetPrivate::sigLoadEnd, this, &XWebWidget::sigLoadEnd, Qt::QueuedConnection);
  connect(d, &XWebWidgetPrivate::sigLoadError, this, &XWebWidget::sigLoadError, Qt::QueuedConnection);
  connect(d, &XWebWidgetPrivate::sigJsException, this, &XWebWidget::sigJsException, Qt::QueuedConnection);
  connect(d, &XWebWidgetPrivate::sigFileSelected, this, &XWebWidget::sigFileSelected, Qt::QueuedConnection);
}

XWebWidget::~XWebWidget() {
  // event() checks d, so from here on it passes every event straight to QWidget::event.
  delete d;
  d = nullptr;
}

void XWebWidget::load(const QString& url) { d->startLoad(url); }

void XWebWidget::load(const QUrl& url) { load(url.toString()); }

void XWebWidget::reload() { d->restartLoad(); }

void XWebWidget::setSwitch(const QString& key, const QString& value) {
  if (key.isEmpty() || !d->view) return;
  d->view->AppendSwitch(key.toStdString(), value.toStdString());
}

QString XWebWidget::getSwitch(const QString& key) const {
  if (key.isEmpty() || !d->view) return QString();
  return QString::fromStdString(d->view->GetSwitchValue(key.toStdString()));
}

bool XWebWidget::hasSwitch(const QString& key) const {
  if (key.isEmpty() || !d->view) return false;
  return d->view->HasSwitch(key.toStdString());
}

void XWebWidget::setLoadTimeout(int milliseconds) { d->timeout = milliseconds; }

void XWebWidget::setBridge(QObject* bridge) {
  d->bridge = bridge;
  // Setting a bridge also resets the filter, so the one-argument form lifts an earlier narrowing.
  d->bridgeMethods.allowAll();
}

void XWebWidget::setBridge(QObject* bridge, const QStringList& methods) {
  d->bridge = bridge;
  d->bridgeMethods.allowOnly(methods);
}

void XWebWidget::runJavaScript(const QString& code) {
  // Before the view is created, the code is dropped, not kept for later.
  if (d->created) d->view->RunJavaScriptCode(code.toStdString());
}

void XWebWidget::sendJavaScriptEvent(const QString& name, const QVariantMap& data) { d->sendEvent(name, data, false); }

void XWebWidget::sendCallbackEvent(const QString& callbackId, const QVariantMap& data) {
  d->sendEvent(callbackId, data, true);
}

void XWebWidget::resizeEvent(QResizeEvent* event) {
  // Resizes, shows and hides before creation do not reach the view; only the widget's own state
  // changes.
  if (d->created) d->view->Resize(event->size().width(), event->size().height());
  QWidget::resizeEvent(event);
}

void XWebWidget::showEvent(QShowEvent* event) {
  if (d->created) d->view->Show();
  QWidget::showEvent(event);
}

void XWebWidget::hideEvent(QHideEvent* event) {
  if (d->created) d->view->Hide();
  QWidget::hideEvent(event);
}

bool XWebWidget::nativeEvent(const QByteArray& eventType, void* message, long* result) {
  if (eventType != platform::nativeMessageEventType() || !message) return false;
  auto* msg = static_cast<platform::NativeMessage*>(message);
  if (msg->message >= kFirstNotification && msg->message <= kLastNotification) {
    return d->handleNotification(msg->message, msg->wParam, msg->lParam, result);
  }
  // Every message outside the notification range is offered to the input handler.
  return d->handleInputMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam, result);
}

bool XWebWidget::event(QEvent* event) {
  if (event->type() != platform::PostedMessageEvent::eventType()) {
    // The private may consume a Qt input event for the view; anything it leaves goes to
    // QWidget::event.
    if (d && d->handleQtInput(event)) return true;
    return QWidget::event(event);
  }
  auto* posted = static_cast<platform::PostedMessageEvent*>(event);
  platform::NativeMessage message;
  message.hwnd = static_cast<std::uintptr_t>(internalWinId());
  message.message = posted->message();
  message.wParam = posted->wParam();
  message.lParam = posted->lParam();
  long result = 0;
  // The result is written back only when a handler took the message; the posted event counts as
  // handled either way.
  if (nativeEvent(platform::nativeMessageEventType(), &message, &result)) posted->setResult(result);
  return true;
}
