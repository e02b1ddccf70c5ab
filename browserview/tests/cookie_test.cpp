// Cookie access without the engine: a recording manager stands in for the engine's store.
#include "browsermessage.h"
#include "cef/cookie.h"
#include "cef/task.h"
#include "cef/taskrunners.h"
#include "cookie_visitor.h"
#include "eventloopwait.h"
#include "platform/postedmessage.h"
#include "xcefsetting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Installed as the global manager by the fixture. It logs each set and visit under a mutex and
// feeds every visitor the same cookie list.
class RecordingManager : public CefCookieManager {
 public:
  struct Set {
    std::string url;
    CefCookie cookie;
    // Taken inside SetCookie itself, so a test can check which thread made the store call.
    bool onIoThread;
  };
  // Guards sets and visits, which the IO thread writes and the test thread reads. The cookies list
  // is filled before any visit is posted and is read without the lock.
  std::mutex mutex;
  std::vector<Set> sets;
  std::vector<std::pair<std::string, bool>> visits;  // url, HTTP-only included
  std::vector<CefCookie> cookies;                     // what a visit reports

  bool VisitUrlCookies(const CefString& url, bool includeHttpOnly, CefRefPtr<CefCookieVisitor> visitor) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      visits.emplace_back(url.ToString(), includeHttpOnly);
    }
    // Each cookie goes out with its index and the list's size. The visitor must return true to go
    // on and must never ask for the cookie to be deleted.
    for (size_t i = 0; i < cookies.size(); ++i) {
      bool deleteCookie = false;
      EXPECT_TRUE(visitor->Visit(cookies[i], static_cast<int>(i), static_cast<int>(cookies.size()), deleteCookie));
      EXPECT_FALSE(deleteCookie);
    }
    return true;
  }
  // Returns false as a refusal, so only per-URL visits are supported.
  bool VisitAllCookies(CefRefPtr<CefCookieVisitor>) override { return false; }
  bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback>) override {
    std::lock_guard<std::mutex> lock(mutex);
    sets.push_back({url.ToString(), cookie, CefCurrentlyOn(TID_IO)});
    return true;
  }

 private:
  IMPLEMENT_REFCOUNTING(RecordingManager);
};

class Receiver : public QObject {
 public:
  std::vector<std::string> texts;
  bool event(QEvent* e) override {
    // Other events go to the base class so the object's normal event handling is kept.
    if (e->type() != platform::PostedMessageEvent::eventType()) return QObject::event(e);
    auto* message = static_cast<platform::PostedMessageEvent*>(e);
    EXPECT_EQ(message->message(), WM_BROWSER_COOKIE);
    EXPECT_EQ(message->wParam(), BROWSER_MSG_MAGIC);
    // The lParam carries a heap string the sender allocated. The receiver copies it and then
    // deletes it.
    auto* text = reinterpret_cast<std::string*>(message->lParam());
    texts.push_back(*text);
    delete text;
    return true;
  }
};

class CookieAccess : public testing::Test {
 protected:
  void SetUp() override {
    // The IO thread starts before the manager is installed. TearDown undoes the two steps in
    // reverse order.
    cefstandin::StartIoThread();
    cefstandin::SetGlobalCookieManager(manager_);
  }
  void TearDown() override {
    cefstandin::SetGlobalCookieManager(nullptr);
    cefstandin::StopIoThread();
  }
  // Waits until every task posted to the IO thread so far has run.
  void drainIo() {
    // The closure captures this local by reference, so the loop must not exit before the closure
    // has set it.
    std::atomic<bool> done{false};
    CefPostTask(TID_IO, CefCreateClosureTask([&] { done = true; }));
    while (!done) std::this_thread::yield();
  }

  // Each test gets a new manager; the CefRefPtr holds one reference for the fixture's lifetime.
  CefRefPtr<RecordingManager> manager_ = new RecordingManager();
};

TEST_F(CookieAccess, SetCookieKeepsSchemeAndHostAndStoresOnTheIoThread) {
  XCefSetting::IniStance()->SetCookie("http://Example.com:8080/a/b?c=d#e", "session", "值");
  // The store call is expected on the IO thread, so the test waits for it before reading.
  drainIo();
  std::lock_guard<std::mutex> lock(manager_->mutex);
  ASSERT_EQ(manager_->sets.size(), 1u);
  const auto& set = manager_->sets[0];
  EXPECT_TRUE(set.onIoThread);
  EXPECT_EQ(set.url, "http://example.com");
  EXPECT_EQ(set.cookie.name.ToString(), "session");
  EXPECT_EQ(set.cookie.value.ToString(), "值");
  EXPECT_EQ(set.cookie.domain.ToString(), "example.com");
  EXPECT_TRUE(set.cookie.path.empty());
  EXPECT_EQ(set.cookie.secure, 0);
  EXPECT_EQ(set.cookie.httponly, 0);
  EXPECT_EQ(set.cookie.has_expires, 0);
}

TEST_F(CookieAccess, UnusableUrlsSetNothing) {
  XCefSetting::IniStance()->SetCookie("", "a", "b");
  // Covers an empty string and text with no scheme; neither may reach the store.
  XCefSetting::IniStance()->SetCookie("no url at all", "a", "b");
  drainIo();
  std::lock_guard<std::mutex> lock(manager_->mutex);
  EXPECT_TRUE(manager_->sets.empty());
}

TEST_F(CookieAccess, GetCookiePostsNamedCookiesWithValuesOnlyFromTheIoThread) {
  CefCookie full;
  full.name = "a";
  full.value = "1";
  CefCookie noValue;
  noValue.name = "b";
  CefCookie noName;
  noName.value = "2";
  CefCookie second;
  second.name = "c";
  second.value = "中";
  // Only the cookies with both a name and a value should be posted, here "a" and "c", in visit
  // order.
  manager_->cookies = {full, noValue, noName, second};

  Receiver receiver;
  const platform::MessageWindow window = platform::messageWindowOf(&receiver);
  XCefSetting* setting = XCefSetting::IniStance();
  // Called from the test thread, this must neither visit the store nor post anything.
  setting->GetCookie("http://example.com/", window);  // not on the IO thread
  drainIo();
  // Delivers anything already posted to the receiver so the emptiness checks mean something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(receiver.texts.empty());
  EXPECT_TRUE(manager_->visits.empty());

  CefPostTask(TID_IO, CefCreateClosureTask([setting, window] { setting->GetCookie("http://example.com/x", window); }));
  // Posts reach the receiver through the Qt event queue, so the test pumps events until both
  // arrive.
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return receiver.texts.size() == 2; }));
  EXPECT_EQ(receiver.texts[0], "{\"cookieName\":\"a\",\"cookieValue\":\"1\",\"method\":\"cookie\"}");
  EXPECT_EQ(receiver.texts[1], "{\"cookieName\":\"c\",\"cookieValue\":\"中\",\"method\":\"cookie\"}");
  ASSERT_EQ(manager_->visits.size(), 1u);
  EXPECT_EQ(manager_->visits[0], std::make_pair(std::string("http://example.com/x"), true));

  // Without a window nothing is posted.
  CefPostTask(TID_IO, CefCreateClosureTask([setting] { setting->GetCookie("http://example.com/x", 0); }));
  drainIo();
  QCoreApplication::processEvents();
  EXPECT_EQ(receiver.texts.size(), 2u);
}

TEST_F(CookieAccess, WithoutAManagerNothingHappens) {
  // Overrides the manager installed in SetUp; TearDown clears it again.
  cefstandin::SetGlobalCookieManager(nullptr);
  XCefSetting::IniStance()->SetCookie("http://example.com", "a", "b");
  drainIo();
  EXPECT_TRUE(manager_->sets.empty());
}

}  // namespace
