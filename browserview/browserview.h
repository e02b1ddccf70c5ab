#pragma once

#include <string>

class QObject;
class QWidget;
class XCefEvent;

// One browser in one of the host's windows: the view's own switches, the choice of an off-screen or a
// windowed browser, navigation, scripts, visibility, geometry, window events, named events to the page,
// and the library's message loop. Called on the host's UI thread. One pointer wide.
class __attribute__((visibility("default"))) BrowserView {
 public:
  // parent: the window the browser window is put under; notify: the receiver of the WM_BROWSER_*
  // notifications (platform/postedmessage.h). Either may be null.
  explicit BrowserView(QWidget* parent = nullptr, QObject* notify = nullptr);
  // A view opened from a live view; it becomes that view's child.
  BrowserView(BrowserView* opener, QObject* notify);
  // The browser is not closed here.
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  void AppendSwitch(const std::string& key, const std::string& value);
  void AppendSwitch(const std::wstring& key, const std::wstring& value);
  bool HasSwitch(const std::string& key);
  std::string GetSwitchValue(const std::string& key);

  void CreateBrowser(const std::string& url);
  void Load(const std::string& url);
  void Reload();
  void CloseBrowser();

  void Show();
  void Hide();
  void Move(int x, int y);
  void Resize(int width, int height);
  void SetEnabled(bool enabled);

  void RunJavaScriptCode(const std::string& script);
  bool SendJavaScriptEvent(const XCefEvent& event);
  bool SendCallbackEvent(const XCefEvent& event);
  void SendWindowEvent(const XCefEvent& event);

  // Each cookie of the URL that has a name and a value reaches the notify receiver as WM_BROWSER_COOKIE,
  // later, from the engine's IO thread.
  void GetCookie(const std::string& url);
  // A session cookie for scheme://host in the engine's shared store; a load started afterwards carries it.
  void SetCookie(const std::string& scheme, const std::string& host, const std::string& name,
                 const std::string& value);

  // Runs the library's message loop on the calling thread (see BrowserProcessContext::RunMessageLoop).
  static int Exec();

 private:
  class Private;
  Private* d_;
};
