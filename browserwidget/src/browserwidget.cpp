/*
 * Builds the widget that programs embed: a stack of loading, browser and error pages over one
 * XWebWidget, switched by that widget's load signals. The static functions pass to the XCefSetting
 * singleton; the per-view switches and page calls pass to the XWebWidget. Each load or reload
 * first runs checkParam, which decides which pages may show, whether the close button shows, and
 * the load time-out. A failed load or a page script error puts a formatted line on the error page
 * and emits sigShowErrorPage, unless switches have turned that page off.
 */
#include "browserwidget/browserwidget.h"

#include "errortexts.h"
#include "xcefsetting.h"
#include "xwebwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

// checkParam reads these names in the view's switches and, for all but the close switch, in the
// process-wide ones as well.
const char kDisableLoadingPage[] = "disable-loading-page";
const char kDisableErrorPage[] = "disable-error-page";
const char kDisableJsErrorPage[] = "disable-js-error-page";
const char kEnableErrorPageClose[] = "enable-error-page-close";
const char kLoadingTimeoutSeconds[] = "loading-timeout-seconds";

const char kLabelStyle[] = "QLabel{color: rgb(80, 80, 80);font:14px;}";
const char kCloseStyle[] =
    "QPushButton{border:none;background:url(:/close);}QPushButton:hover{background:url(:/close_hover)}"
    "QPushButton:pressed{background:url(:/close_press)}";
const char kReloadStyle[] =
    "QPushButton{border:none; border-radius: 4px;background-color: rgba(70, 70, 70, 80);font:14px;color:rgb(240, "
    "240, 240);padding:5px 10px 5px 10px;}QPushButton:hover{background-color:rgba(40, 40, 40, 80);}";

// A row of the error page's body: the widget centred between two stretches, or alone.
QHBoxLayout* centredRow(QWidget* widget, bool stretches) {
  auto* row = new QHBoxLayout();
  if (stretches) row->addStretch();
  row->addWidget(widget);
  if (stretches) row->addStretch();
  return row;
}

}  // namespace

// The pages are built first and added to the stack at the end. The browser page is current from
// the start, so nothing covers it before the first load signal.
BrowserWidget::BrowserWidget(QWidget* parent) : QWidget(parent) {
  stack_ = new QStackedWidget(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  browserPage_ = new XWebWidget(this);
  browserPage_->setObjectName("browserPage");

  loadingPage_ = new QWidget(this);
  loadingPage_->setObjectName("loadingPage");
  auto* loadingLayout = new QHBoxLayout(loadingPage_);
  loadingLayout->setContentsMargins(0, 0, 0, 0);
  auto* loadingLabel = new QLabel(loadingPage_);
  loadingLabel->setObjectName("loadingLabel");
  loadingLabel->setAlignment(Qt::AlignCenter);
  // CacheAll keeps every frame in memory for the looping animation. The movie starts here and
  // keeps running whether or not the loading page is shown.
  loadingMovie_ = new QMovie(":/loading", QByteArray(), this);
  loadingMovie_->setObjectName("loadingMovie");
  loadingMovie_->setCacheMode(QMovie::CacheAll);
  loadingLabel->setMovie(loadingMovie_);
  loadingLayout->addWidget(loadingLabel);
  loadingMovie_->start();

  errorPage_ = new QWidget(this);
  errorPage_->setObjectName("errorPage");
  auto* errorLayout = new QVBoxLayout(errorPage_);
  errorLayout->setContentsMargins(0, 0, 0, 0);
  // With widgetResizable set, the content fills the area. Scroll bars appear only when the page is
  // smaller than its content.
  auto* scroll = new QScrollArea(errorPage_);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  scroll->setWidgetResizable(true);
  errorLayout->addWidget(scroll);
  auto* content = new QWidget(scroll);
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);

  const QPixmap close(":/close");
  auto* bar = new QWidget(content);
  bar->setObjectName("errorBar");
  // The bar is 20 pixels taller than the close picture; a 16-pixel picture gives a 36-pixel bar.
  // If the resource is missing, the pixmap is null with height 0, giving a 20-pixel bar and a
  // zero-size button.
  bar->setFixedHeight(close.height() + 20);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->addStretch();
  closeButton_ = new QPushButton(bar);
  closeButton_->setObjectName("closeButton");
  closeButton_->setFixedSize(close.size());
  closeButton_->setStyleSheet(kCloseStyle);
  barLayout->addWidget(closeButton_);
  // The button only reports the click through sigClose; closing is left to the program.
  connect(closeButton_, &QPushButton::clicked, this, &BrowserWidget::sigClose);

  auto* body = new QWidget(content);
  body->setObjectName("errorBody");
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setSpacing(10);
  bodyLayout->addStretch();
  auto* picture = new QLabel(body);
  picture->setObjectName("errorPicture");
  picture->setPixmap(QPixmap(":/web_error"));
  bodyLayout->addLayout(centredRow(picture, true));
  errorTextLabel_ = new QLabel(body);
  errorTextLabel_->setObjectName("errorText");
  errorTextLabel_->setMaximumWidth(200);
  errorTextLabel_->setWordWrap(true);
  errorTextLabel_->setAlignment(Qt::AlignCenter);
  errorTextLabel_->setStyleSheet(kLabelStyle);
  bodyLayout->addLayout(centredRow(errorTextLabel_, false));
  auto* hint = new QLabel(body);
  hint->setObjectName("errorHint");
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignCenter);
  hint->setStyleSheet(kLabelStyle);
  hint->setText(QString::fromUtf8("网页无法打开，请先点击下方刷新按钮，刷新无法成功后再关闭。"));
  bodyLayout->addLayout(centredRow(hint, false));
  auto* reloadButton = new QPushButton(QString::fromUtf8("刷新"), body);
  reloadButton->setObjectName("reloadButton");
  reloadButton->setStyleSheet(kReloadStyle);
  // reload runs checkParam first, so the switches are read again before the retry.
  connect(reloadButton, &QPushButton::clicked, this, &BrowserWidget::reload);
  bodyLayout->addLayout(centredRow(reloadButton, true));
  bodyLayout->addStretch();

  contentLayout->addWidget(bar);
  contentLayout->addWidget(body);
  scroll->setWidget(content);

  stack_->addWidget(loadingPage_);
  stack_->addWidget(browserPage_);
  stack_->addWidget(errorPage_);
  stack_->setCurrentWidget(browserPage_);

  // These handlers run directly when XWebWidget emits, so the page switch happens before the
  // program's slots. Those slots receive the queued re-emissions below later, from the event loop.
  connect(browserPage_, &XWebWidget::sigLoading, this, [this] {
    // When the loading page is disabled, the browser page stays current during loading.
    if (!loadingPageDisabled_) stack_->setCurrentWidget(loadingPage_);
  });
  // Load start and load end both bring the browser page back, replacing the loading page or an
  // earlier error page.
  connect(browserPage_, &XWebWidget::sigLoadStart, this, [this] { stack_->setCurrentWidget(browserPage_); });
  connect(browserPage_, &XWebWidget::sigLoadEnd, this, [this] { stack_->setCurrentWidget(browserPage_); });
  connect(browserPage_, &XWebWidget::sigLoadError, this,
          [this](int errorCode, const QString& errorMsg, const QString&) { showLoadError(errorCode, errorMsg); });
  connect(browserPage_, &XWebWidget::sigJsException, this, &BrowserWidget::showScriptError);
  // showLoadError and showScriptError emit sigShowErrorPage inside the direct handlers above. A
  // program connected directly therefore sees sigShowErrorPage before the matching queued
  // sigLoadError or sigJsException.
  connect(browserPage_, &XWebWidget::sigLoadStart, this, &BrowserWidget::sigLoadStart, Qt::QueuedConnection);
  connect(browserPage_, &XWebWidget::sigLoadEnd, this, &BrowserWidget::sigLoadEnd, Qt::QueuedConnection);
  connect(browserPage_, &XWebWidget::sigLoadError, this, &BrowserWidget::sigLoadError, Qt::QueuedConnection);
  connect(browserPage_, &XWebWidget::sigJsException, this, &BrowserWidget::sigJsException, Qt::QueuedConnection);
  connect(browserPage_, &XWebWidget::sigFileSelected, this, &BrowserWidget::sigFileSelected, Qt::QueuedConnection);
  connect(browserPage_, &XWebWidget::sigPaint, this, &BrowserWidget::sigPaint, Qt::QueuedConnection);
}

BrowserWidget::~BrowserWidget() = default;

int BrowserWidget::initCefContext() { return XCefSetting::IniStance()->InitializeContex(nullptr); }

void BrowserWidget::unInitCefContext() { XCefSetting::IniStance()->UnInitializeContex(); }

void BrowserWidget::globalSetSwitch(const QString& key, const QString& value) {
  // An empty key never reaches the singleton. The getters and the action functions below use the
  // same guard.
  if (key.isEmpty()) return;
  XCefSetting::IniStance()->AppendSwitch(key.toStdString(), value.toStdString());
}

QString BrowserWidget::globalGetSwitch(const QString& key) {
  if (key.isEmpty()) return QString();
  return QString::fromStdString(XCefSetting::IniStance()->GetSwitchValue(key.toStdString()));
}

bool BrowserWidget::globalHasSwitch(const QString& key) {
  if (key.isEmpty()) return false;
  return XCefSetting::IniStance()->HasSwitch(key.toStdString());
}

void BrowserWidget::globalAddAction(const QString& name, std::function<void(const std::string&)> action) {
  if (name.isEmpty()) return;
  XCefSetting::IniStance()->AddAction(name.toStdString(), action);
}

bool BrowserWidget::globalHasAction(const QString& name) {
  if (name.isEmpty()) return false;
  return XCefSetting::IniStance()->HasAction(name.toStdString());
}

void BrowserWidget::globalRemoveAction(const QString& name) {
  if (name.isEmpty()) return;
  XCefSetting::IniStance()->RemoveAction(name.toStdString());
}

void BrowserWidget::setCookie(const QString& url, const QString& name, const QString& value) {
  // Unlike the switch functions, these have no guard: empty URLs or names go to XCefSetting
  // unchanged.
  XCefSetting::IniStance()->SetCookie(url.toStdString(), name.toStdString(), value.toStdString());
}

void BrowserWidget::setCookie(const QUrl& url, const QString& name, const QString& value) {
  setCookie(url.toString(), name, value);
}

void BrowserWidget::setSwitch(const QString& key, const QString& value) { browserPage_->setSwitch(key, value); }

QString BrowserWidget::getSwitch(const QString& key) const { return browserPage_->getSwitch(key); }

bool BrowserWidget::hasSwitch(const QString& key) const { return browserPage_->hasSwitch(key); }

void BrowserWidget::load(const QString& url) {
  // The switches are applied before the load starts, so a time-out set through them already holds
  // for this load's timer.
  checkParam();
  browserPage_->load(url);
}

void BrowserWidget::load(const QUrl& url) { load(url.toString()); }

void BrowserWidget::reload() {
  checkParam();
  browserPage_->reload();
}

void BrowserWidget::runJSCode(const QString& code) { browserPage_->runJavaScript(code); }

void BrowserWidget::sendJSEvent(const QString& name, const QVariantMap& data) {
  browserPage_->sendJavaScriptEvent(name, data);
}

void BrowserWidget::jsCallback(const QString& callbackId, const QVariantMap& result) {
  browserPage_->sendCallbackEvent(callbackId, result);
}

// Each call replaces both the bridge and its method filter. The one-argument form lifts any
// earlier narrowing.
void BrowserWidget::setJsBridge(QObject* bridge) { browserPage_->setBridge(bridge); }

void BrowserWidget::setJsBridge(QObject* bridge, const QStringList& methods) {
  browserPage_->setBridge(bridge, methods);
}

void BrowserWidget::setTopLayerPixmap(const QPixmap& picture) { browserPage_->setTopLayerPixmap(picture); }

void BrowserWidget::clearCursor() { browserPage_->clearCursor(); }

// The switches are read at every load: the view's own first, then the process-wide ones.
void BrowserWidget::checkParam() {
  // A switch counts when the view or the process has it, whatever its value: "disable-error-page"
  // set to "false" still disables.
  auto present = [this](const char* key) { return hasSwitch(key) || globalHasSwitch(key); };
  // These flags are only ever set, never cleared. A page turned off at one load stays off for
  // every later load of this widget.
  if (present(kDisableLoadingPage)) loadingPageDisabled_ = true;
  if (present(kDisableErrorPage)) errorPageDisabled_ = true;
  if (present(kDisableJsErrorPage)) scriptErrorPageDisabled_ = true;
  // Only the view's own switch shows the close button. The visibility is set again at every load.
  closeButton_->setVisible(hasSwitch(kEnableErrorPageClose));
  QString seconds;
  // The view's time-out wins over the process-wide one. With neither, seconds stays empty and
  // fails to parse.
  if (hasSwitch(kLoadingTimeoutSeconds)) {
    seconds = getSwitch(kLoadingTimeoutSeconds);
  } else if (globalHasSwitch(kLoadingTimeoutSeconds)) {
    seconds = globalGetSwitch(kLoadingTimeoutSeconds);
  }
  bool ok = false;
  // Only whole seconds are accepted: "12" gives 12000 ms, while "1.5", "abc" or an empty text fail
  // and leave the previous time-out.
  const long long milliseconds = seconds.toLongLong(&ok, 10) * 1000;
  // Zero, negative values, and values whose milliseconds exceed the int range are ignored.
  // "2147483" gives 2147483000 and is taken; "2147484" gives 2147484000 and is not.
  if (ok && milliseconds > 0 && milliseconds <= std::numeric_limits<int>::max()) {
    browserPage_->setLoadTimeout(static_cast<int>(milliseconds));
  }
}

void BrowserWidget::showLoadError(int errorCode, const QString& errorMsg) {
  if (errorPageDisabled_) return;
  // Code 7 with message "failed" shows "error[7]: failed".
  errorTextLabel_->setText(loadErrorText(errorCode, errorMsg));
  stack_->setCurrentWidget(errorPage_);
  emit sigShowErrorPage();
}

void BrowserWidget::showScriptError(const QVariantMap& errInfo) {
  // disable-error-page covers script errors as well; disable-js-error-page covers only script
  // errors.
  if (errorPageDisabled_ || scriptErrorPageDisabled_) return;
  errorTextLabel_->setText(scriptErrorText(errInfo));
  stack_->setCurrentWidget(errorPage_);
  emit sigShowErrorPage();
}
