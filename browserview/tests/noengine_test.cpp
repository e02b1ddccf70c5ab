// Views in a process where no browser engine runs: the engine refuses every browser, the views, their
// handlers and windows let go of each other, and the host hears nothing. The sanitizer build's leak
// check at the process's end sees anything that stays.
#include "browserview.h"
#include "eventloopwait.h"
#include "platform/postedmessage.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The host's notify window: counts what arrives and frees the texts as a host does.
class CountingHost : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
    auto* posted = static_cast<platform::PostedMessageEvent*>(event);
    delete reinterpret_cast<std::string*>(posted->lParam());
    ++received;
    return true;
  }
  int received = 0;
};

TEST(ViewWithoutEngine, ARefusedBrowserLeavesNoWindowAndNothingThatKeepsTheViewAlive) {
  struct Case {
    const char* name;
    bool offScreen;
    bool ownWindow;  // no parent: the view's window is a top-level one
  };
  const Case cases[] = {
      {"windowed in a host", false, false},
      {"windowed on its own", false, true},
      {"off-screen in a host", true, false},
      {"off-screen on its own", true, true},
  };
  for (const Case& c : cases) {
    const int topLevelsBefore = QApplication::topLevelWidgets().size();
    CountingHost notify;
    auto host = std::make_unique<QWidget>();
    {
      BrowserView view(c.ownWindow ? nullptr : host.get(), &notify);
      if (c.offScreen) view.AppendSwitch("off-screen-rendering-enabled", "true");
      view.CreateBrowser("http://127.0.0.1:9/page");
      view.Load("http://127.0.0.1:9/other");  // asks the engine again
      view.RunJavaScriptCode("1");
      view.CloseBrowser();
    }
    host.reset();
    // A window of the view's own goes with deleteLater, as after a close: in an event loop.
    EXPECT_TRUE(lumtest::runEventLoopUntil(
        [&] { return QApplication::topLevelWidgets().size() == topLevelsBefore; }, 10000))
        << c.name << ": a window stayed";
    lumtest::settle(100);
    EXPECT_EQ(notify.received, 0) << c.name;
  }
}

}  // namespace
