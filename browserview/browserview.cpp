/*
 * Public face of one browser view, forwarding each call to a shared BrowserViewContext held
 * through Private. Before CreateBrowser makes a handler, calls record the URL, visibility and
 * rectangle in the context and reach no browser. CreateBrowser picks an off-screen or a windowed
 * handler from the switches. Later calls go to the handler or its browser when they exist and
 * otherwise do nothing. Destroying the view cuts the context out of its opener tree and leaves the
 * browser to the handler.
 */
#include "browserview.h"

#include "browser/client_handler_osr.h"
#include "browser/client_handler_std.h"
#include "browser/main_context.h"
#include "browser/view_context.h"
#include "cef/task.h"
#include "pagemessage.h"
#include "platform/postedmessage.h"
#include "strutil.h"
#include "switchkeys.h"
#include "xcefevent.h"
#include "xcefsetting.h"

class BrowserView::Private {
 public:
  // A counted reference; the handler and windows may hold others, so the context can outlive this
  // view.
  scoped_refptr<BrowserViewContext> context;
};

namespace {

// An empty value or exactly "true" asks for off-screen rendering; the view's value wins.
bool offScreenAsked(const BrowserViewContext& context) {
  // The view's own switch is checked before the process switch. Examples: "" asks for off-screen,
  // while "1" or "TRUE" choose windowed, and so does a switch absent in both places.
  std::string value;
  if (context.HasSwitch(switches::kOffScreenRenderingEnabled)) {
    value = context.GetSwitchValue(switches::kOffScreenRenderingEnabled);
  } else if (XCefSetting::IniStance()->HasSwitch(switches::kOffScreenRenderingEnabled)) {
    value = XCefSetting::IniStance()->GetSwitchValue(switches::kOffScreenRenderingEnabled);
  } else {
    return false;
  }
  return value.empty() || value == "true";
}

// A null receiver gives 0, and no notifications are addressed.
platform::MessageWindow handleOf(QObject* notify) { return notify ? platform::messageWindowOf(notify) : 0; }

}  // namespace

BrowserView::BrowserView(QWidget* parent, QObject* notify) : d_(new Private) {
  d_->context = new BrowserViewContext(parent, handleOf(notify));
}

BrowserView::BrowserView(BrowserView* opener, QObject* notify) : d_(new Private) {
  // No parent here; OwnChild sets the opener's window as parent once the browser window exists.
  d_->context = new BrowserViewContext(nullptr, handleOf(notify));
  // A null opener leaves the view standalone.
  if (opener) d_->context->SetOpener(opener->d_->context);
}

BrowserView::~BrowserView() {
  // Only the opener links are cut; the context lives on while the handler or windows still
  // reference it.
  d_->context->Detach();
  delete d_;
}

void BrowserView::AppendSwitch(const std::string& key, const std::string& value) {
  // The switch is read when CreateBrowser picks a handler, so appending it afterwards does not
  // change that choice.
  d_->context->Switches()->Set(key, value);
}

void BrowserView::AppendSwitch(const std::wstring& key, const std::wstring& value) {
  AppendSwitch(browserview::wideToUtf8(key), browserview::wideToUtf8(value));
}

bool BrowserView::HasSwitch(const std::string& key) { return d_->context->HasSwitch(key); }

std::string BrowserView::GetSwitchValue(const std::string& key) { return d_->context->GetSwitchValue(key); }

void BrowserView::CreateBrowser(const std::string& url) {
  BrowserViewContext& context = *d_->context;
  // Stored before the handler is made, so the URL is already in the state when the handler's
  // CreateBrowser runs.
  context.State().url = url;
  CefRefPtr<client::ClientHandler> handler;
  if (offScreenAsked(context)) {
    handler = new client::ClientHandlerOsr(d_->context);
  } else {
    handler = new client::ClientHandlerStd(d_->context);
  }
  // The context gets the handler before the browser is requested, so OnBrowserWindowCreated and
  // SendEvent find it.
  context.SetHandler(handler);
  handler->CreateBrowser();
}

void BrowserView::Load(const std::string& url) {
  CefRefPtr<client::ClientHandler> handler = d_->context->Handler();
  // With no handler yet, Load is CreateBrowser with this URL.
  if (!handler) {
    CreateBrowser(url);
    return;
  }
  d_->context->State().url = url;
  handler->SetUrl(url);
  if (CefRefPtr<CefBrowser> browser = handler->GetBrowser()) {
    // A running load is stopped before the new one starts.
    if (browser->IsLoading()) browser->StopLoad();
    browser->GetMainFrame()->LoadURL(url);
  }
}

void BrowserView::Reload() {
  CefRefPtr<client::ClientHandler> handler = d_->context->Handler();
  // Does nothing until the browser exists.
  if (handler && handler->GetBrowser()) handler->GetBrowser()->Reload();
}

void BrowserView::CloseBrowser() {
  if (CefRefPtr<client::ClientHandler> handler = d_->context->Handler()) handler->CloseBrowser();
}

void BrowserView::Show() {
  BrowserViewState& state = d_->context->State();
  // CreateNativeWindow reads visible, so Show before CreateBrowser makes the window start shown.
  state.visibilitySet = true;
  state.visible = true;
  if (auto handler = d_->context->Handler()) handler->Show();
}

void BrowserView::Hide() {
  BrowserViewState& state = d_->context->State();
  state.visibilitySet = true;
  state.visible = false;
  if (auto handler = d_->context->Handler()) handler->Hide();
}

void BrowserView::Move(int x, int y) {
  ViewRect& rect = d_->context->State().rect;
  // Keeps the size. Example: {0,0,800,600} with Move(100,50) becomes {100,50,900,650}.
  rect = ViewRect{x, y, x + rect.width(), y + rect.height()};
  if (auto handler = d_->context->Handler()) handler->SetPosition(x, y);
}

void BrowserView::Resize(int width, int height) {
  ViewRect& rect = d_->context->State().rect;
  // Keeps the top-left corner. Example: {100,50,900,650} with Resize(400,300) becomes
  // {100,50,500,350}.
  rect = ViewRect{rect.left, rect.top, rect.left + width, rect.top + height};
  if (auto handler = d_->context->Handler()) handler->SetSize(width, height);
}

void BrowserView::SetEnabled(bool enabled) {
  // Acts on the direct opener only, never on this view; with no opener nothing happens.
  scoped_refptr<BrowserViewContext> opener = d_->context->Opener();
  if (!opener) return;
  opener->State().enabled = enabled;
  if (auto handler = opener->Handler()) handler->SetEnabled(enabled);
}

void BrowserView::RunJavaScriptCode(const std::string& script) {
  CefRefPtr<client::ClientHandler> handler = d_->context->Handler();
  CefRefPtr<CefBrowser> browser = handler ? handler->GetBrowser() : nullptr;
  if (!browser) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (frame) frame->ExecuteJavaScript(script, frame->GetURL(), 0);
}

bool BrowserView::SendJavaScriptEvent(const XCefEvent& event) {
  // An event without a name is refused before any message is built.
  if (event.GetEventName().empty()) return false;
  return d_->context->SendEvent(browserview::kTriggerEventNotify, event);
}

bool BrowserView::SendCallbackEvent(const XCefEvent& event) {
  if (event.GetEventName().empty()) return false;
  return d_->context->SendEvent(browserview::kTriggerCallbackNotify, event);
}

void BrowserView::SendWindowEvent(const XCefEvent& event) {
  if (auto handler = d_->context->Handler()) handler->SendWindowEvent(event);
}

void BrowserView::GetCookie(const std::string& url) {
  const platform::MessageWindow notify = d_->context->State().notify;
  // The cookie read runs on the engine's IO thread only; from any other thread it is sent there.
  if (CefCurrentlyOn(TID_IO)) {
    XCefSetting::IniStance()->GetCookie(url, notify);
    return;
  }
  // url and notify are copied into the closure, so the task reads nothing of this view.
  CefPostTask(TID_IO, CefCreateClosureTask([url, notify] { XCefSetting::IniStance()->GetCookie(url, notify); }));
}

void BrowserView::SetCookie(const std::string& scheme, const std::string& host, const std::string& name,
                            const std::string& value) {
  XCefSetting::IniStance()->SetCookie(scheme + "://" + host, name, value);
}

int BrowserView::Exec() {
  BrowserProcessContext* context = BrowserProcessContext::Current();
  // -1 when no process context is current.
  return context ? context->RunMessageLoop() : -1;
}
