#pragma once

#include "cef/refcount.h"
#include "platform/postedmessage.h"
#include "switchstore.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class XCefEvent;

namespace client {
class ClientHandler;
}

// Left, top, right and bottom, right and bottom exclusive.
struct ViewRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// What the client handler and the browser windows read of a view.
struct BrowserViewState {
  QPointer<QWidget> parent;
  platform::MessageWindow notify = 0;
  bool visibilitySet = false;
  bool visible = false;
  bool enabled = true;
  float deviceScaleFactor = 1.0f;
  ViewRect rect;
  std::string url;
};

// The view behind a BrowserView, which the client handler and the browser windows hold, so it may
// outlive the BrowserView that made it.
class BrowserViewContext : public base::RefCountedThreadSafe<BrowserViewContext> {
 public:
  BrowserViewContext(QWidget* parent, platform::MessageWindow notify);

  bool HasSwitch(const std::string& key) const;
  std::string GetSwitchValue(const std::string& key) const;
  scoped_refptr<SwitchStore> Switches() const { return switches_; }

  BrowserViewState& State() { return state_; }
  CefRefPtr<client::ClientHandler> Handler() const { return handler_; }
  void SetHandler(CefRefPtr<client::ClientHandler> handler);

  void SetOpener(scoped_refptr<BrowserViewContext> other);
  void Detach();
  // Enables or disables every view up the opener chain (not this one).
  static void SetEnabledChain(BrowserViewContext* context, bool enabled);
  void OnBrowserWindowCreated();
  // Builds the message of that name for the event and hands it to the page; false when it cannot go.
  bool SendEvent(const std::string& messageName, const XCefEvent& event);

  scoped_refptr<BrowserViewContext> Opener() const { return opener_; }

 private:
  friend class base::RefCountedThreadSafe<BrowserViewContext>;
  ~BrowserViewContext();
  void AddChild(BrowserViewContext* child);
  void RemoveChild(BrowserViewContext* child);
  void OwnChild(BrowserViewContext* child);

  scoped_refptr<SwitchStore> switches_;
  CefRefPtr<client::ClientHandler> handler_;
  BrowserViewState state_;
  scoped_refptr<BrowserViewContext> opener_;
  std::vector<scoped_refptr<BrowserViewContext>> children_;
};

// The desktop work area with every coordinate divided by the factor and rounded down.
ViewRect LogicalWorkArea(float deviceScaleFactor);
