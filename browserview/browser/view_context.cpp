/*
 * Holds one browser view's state apart from BrowserView, so the client handler and windows can
 * keep it alive by reference count. The constructor takes the scale factor from a process switch
 * and the default rectangle from the screen's work area. Views opened from another form an opener
 * tree: each child holds a reference to its opener and the opener holds references to its
 * children, and Detach breaks these links. When a browser window appears, OnBrowserWindowCreated
 * sets the enabled state up the opener chain and hands owner windows between opener and children.
 */
#include "browser/view_context.h"

#include "browser/client_handler.h"
#include "pagemessage.h"
#include "switchkeys.h"
#include "xcefsetting.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <sstream>

ViewRect LogicalWorkArea(float deviceScaleFactor) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const float factor = deviceScaleFactor > 0 ? deviceScaleFactor : 1.0f;
  // Each coordinate is floored separately. Example: a 1920x1080 area at 0,0 with factor 1.5 gives
  // right 1280 and bottom 720; no primary screen gives an all-zero rectangle.
  auto logical = [factor](int value) { return static_cast<int>(std::floor(value / factor)); };
  return ViewRect{logical(area.left()), logical(area.top()), logical(area.left() + area.width()),
                  logical(area.top() + area.height())};
}

BrowserViewContext::BrowserViewContext(QWidget* parent, platform::MessageWindow notify)
    : switches_(new SwitchStore()) {
  state_.parent = parent;
  state_.notify = notify;
  XCefSetting* process = XCefSetting::IniStance();
  if (process->HasSwitch(switches::kDeviceScaleFactor)) {
    float factor = 0;
    std::istringstream in(process->GetSwitchValue(switches::kDeviceScaleFactor));
    // Example: "1.25" sets the factor to 1.25.
    if (in >> factor && factor > 0) state_.deviceScaleFactor = factor;  // else neutral
  }
  // Runs after the factor is read, so the rectangle is in that factor's logical pixels.
  state_.rect = LogicalWorkArea(state_.deviceScaleFactor);
}

BrowserViewContext::~BrowserViewContext() = default;

bool BrowserViewContext::HasSwitch(const std::string& key) const { return switches_->Has(key); }

std::string BrowserViewContext::GetSwitchValue(const std::string& key) const { return switches_->Get(key); }

void BrowserViewContext::SetHandler(CefRefPtr<client::ClientHandler> handler) { handler_ = std::move(handler); }

void BrowserViewContext::SetOpener(scoped_refptr<BrowserViewContext> other) {
  // An opener is set only once: a new non-null opener while one is set is ignored, null clears it,
  // and null with no opener does nothing.
  if (!opener_) {
    if (!other) return;
    opener_ = other;
    // The opener now holds a reference to this view and this view holds one to the opener.
    other->AddChild(this);
  } else if (!other) {
    opener_ = nullptr;
  }
}

void BrowserViewContext::AddChild(BrowserViewContext* child) {
  // Removing first keeps a single entry when the same child is added twice.
  RemoveChild(child);
  children_.emplace_back(child);
}

void BrowserViewContext::RemoveChild(BrowserViewContext* child) {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [child](const scoped_refptr<BrowserViewContext>& c) { return c.get() == child; }),
                  children_.end());
}

void BrowserViewContext::Detach() {
  // The opener's list may hold the last reference to this view; keep holds it alive until the
  // function ends.
  scoped_refptr<BrowserViewContext> keep(this);
  if (opener_) opener_->RemoveChild(this);
  // Each child drops its reference to this view.
  for (auto& child : children_) child->SetOpener(nullptr);
}

void BrowserViewContext::SetEnabledChain(BrowserViewContext* context, bool enabled) {
  // Starts at the opener, not at the view itself, and runs to the top of the chain.
  for (scoped_refptr<BrowserViewContext> ancestor = context->opener_; ancestor; ancestor = ancestor->opener_) {
    ancestor->state_.enabled = enabled;
    if (ancestor->handler_) ancestor->handler_->SetEnabled(enabled);
  }
}

void BrowserViewContext::OwnChild(BrowserViewContext* child) {
  // The child's parent becomes this view's browser window, or null when this view has no handler.
  QWidget* window = handler_ ? handler_->GetWindowHandle() : nullptr;
  child->state_.parent = window;
  if (child->handler_) child->handler_->SetOwnerWindow(window);
}

void BrowserViewContext::OnBrowserWindowCreated() {
  if (handler_) {
    // A modal handler or a disabled view disables every opener; an enabled view then sets them
    // enabled again.
    if (handler_->modal() || !state_.enabled) SetEnabledChain(this, false);
    if (state_.enabled) SetEnabledChain(this, true);
  }
  // This view goes under its opener's window, then each child goes under this view's window.
  if (opener_ && opener_->handler_) opener_->OwnChild(this);
  for (auto& child : children_) OwnChild(child.get());
}

bool BrowserViewContext::SendEvent(const std::string& messageName, const XCefEvent& event) {
  // False with no handler or before its browser exists, and also when no message can be built.
  if (!handler_ || !handler_->GetBrowser()) return false;
  CefRefPtr<CefProcessMessage> message = browserview::MakeTriggerMessage(messageName, event);
  if (!message) return false;
  return handler_->SendProcessMessage(message);
}
