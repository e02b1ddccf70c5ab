// Windowed browser views in a real host: notifications to a receiver in the order and with the texts
// the host relies on, closing, pop-ups, a URL asked for early, first showing, console, context menu,
// drags and page messages, with pages from the local service.
#include "viewtesthost.h"
#include "viewtesting.h"

#include "browsermessage.h"
#include "browserview.h"
#include "cef/json.h"
#include "cefengine/browserhost.h"
#include "devservice/server.h"
#include "engineviews.h"
#include "platform/postedmessage.h"
#include "testenvironment.h"
#include "xcefsetting.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using viewtest::Notification;
using viewtest::Receiver;
using viewtest::runScript;
using viewtest::settle;
using viewtest::waitFor;

// Binds a listener on a port the system picks (port 0), reads the number and closes the listener,
// so nothing listens there afterwards and a load of that port ends in a refused connection.
int freePortThatRefuses() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const int port = server.serverPort();
  server.close();
  return port;
}

// Reads the whole file as text; a file that cannot be opened gives an empty string, which the
// callers that poll the log treat as "not there yet".
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each case gets its own local server with the fixed pages below and a shown 640x480 host window;
// cases add routes of their own after the server has started, and most make a BrowserView on the
// host with receiver_ and close it before returning.
class WindowedView : public testing::Test {
 protected:
  void SetUp() override {
    // /page and /other carry different titles, so a case can tell which document a view holds from
    // document.title alone.
    server_.respond("GET", "/page", devservice::Response::text("<html><title>page</title><body>page</body></html>",
                                                                "text/html"));
    server_.respond("GET", "/other",
                    devservice::Response::text("<html><title>other</title><body>other</body></html>", "text/html"));
    // Two frames in one page: the first case uses it to show that subframe loads give the host no
    // notifications of their own.
    server_.respond("GET", "/frames",
                    devservice::Response::text("<html><body><iframe src='/page'></iframe>"
                                               "<iframe src='/other'></iframe></body></html>",
                                               "text/html"));
    // A link that opens in a new window, for the pop-up case.
    server_.respond("GET", "/popup",
                    devservice::Response::text("<html><body><a id='link' href='/other' target='_blank'>x</a>"
                                               "</body></html>",
                                               "text/html"));
    // The script writes a marker line to the console, which the console case looks for in the
    // browser log.
    server_.respond("GET", "/console",
                    devservice::Response::text("<html><body><script>console.log('lum console marker')</script>"
                                               "</body></html>",
                                               "text/html"));
    // Started before the host is made, so any view created in a case can fetch at once.
    server_.start();
    // The host is shown before a case creates a browser under it.
    host_.reset(new QWidget());
    host_->resize(640, 480);
    host_->show();
  }
  // The next case starts once the closed browsers' views have gone.
  void TearDown() override {
    // The host goes first, which ends any browser still under it, and only then does the wait for
    // the engine views run; on a timeout the remaining count is printed.
    host_.reset();
    EXPECT_TRUE(lumtest::waitForEngineViewsGone(60000)) << lumtest::engineViewCount();
  }

  // Absolute URL of a path on this case's server, the form the notifications carry back in
  // failedUrl and the like.
  std::string url(const std::string& path) const { return server_.baseUrl() + path; }

  // The engine view and page of the browser under a window.
  static QWebEngineView* engineViewIn(QWidget* window) { return window->findChild<QWebEngineView*>(); }
  // The first descendant whose object name starts with "CefStdWindow", in findChildren order;
  // nullptr before the browser exists or once its window has gone.
  static QWidget* browserWindowIn(QWidget* window) {
    for (QWidget* child : window->findChildren<QWidget*>()) {
      if (child->objectName().startsWith("CefStdWindow")) return child;
    }
    return nullptr;
  }

  devservice::Server server_;
  std::unique_ptr<QWidget> host_;
  Receiver receiver_;
};

// The host must hear exactly four notifications, in this order and each with an empty text, for a
// page whose two frames also load.
TEST_F(WindowedView, CreatedLoadStartAndLoadEndArriveOnceEachAndCloseEndsWithBeforeClose) {
  {
    BrowserView view(host_.get(), &receiver_);
    view.CreateBrowser(url("/frames"));
    // LOAD_END of the main frame can arrive before the frames have fetched; waiting for /other's
    // request makes sure the second frame's load has begun before the order is checked.
    ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
    // The two frames have loaded too, and gave nothing of their own.
    ASSERT_TRUE(waitFor([&] { return !server_.requests("/other").empty(); }));
    // Lets any late notification from the frames arrive, so a stray one would show up in
    // messages() below.
    settle();
    view.CloseBrowser();
    // The second settle gives anything posted after BEFORE_CLOSE a chance to arrive and break the
    // expected list.
    ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
    settle();
    EXPECT_EQ(receiver_.messages(), (std::vector<unsigned int>{WM_BROWSER_CREATED, WM_BROWSER_LOAD_START,
                                                                WM_BROWSER_LOAD_END, WM_BROWSER_BEFORE_CLOSE}));
    // Streaming the record's message number names the notification that carried a text.
    for (const auto& record : receiver_.received) EXPECT_TRUE(record.text.empty()) << record.message;
    // The engine's view has gone; the browser window lives on with the host's window.
    EXPECT_EQ(engineViewIn(host_.get()), nullptr);
  }
  // The view has already been destroyed at the end of the block; the host goes afterwards and
  // settle lets the engine finish tearing down before TearDown checks the views.
  host_.reset();
  settle();
}

TEST_F(WindowedView, FailedMainFrameLoadsGiveTheErrorWithChromiumsNumbers) {
  struct Case {
    std::string url;
    int code;
    std::string text;
  };
  // The request layer knows the first two; a file's load fails in the engine, which shows its error page.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(freePortThatRefuses()) + "/gone", -102, "ERR_CONNECTION_REFUSED"},
      {std::string("http://") + viewtest::kUnknownHost + "/page", -105, "ERR_NAME_NOT_RESOLVED"},
      {"file://" + lumtest::tempHome() + "/missing.html", -6, "ERR_FILE_NOT_FOUND"},
  };
  // Each case uses its own receiver and view, so the counts below start from zero and the view is
  // closed before the next case.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.url);
    Receiver receiver;
    BrowserView view(host_.get(), &receiver);
    view.CreateBrowser(item.url);
    // Exactly one LOAD_ERROR is awaited; a second would make the wait time out at its condition.
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_ERROR) == 1; }));
    const std::string expected = "{\"errorCode\":" + std::to_string(item.code) + ",\"errorText\":\"" + item.text +
                                 "\",\"failedUrl\":\"" + item.url + "\",\"method\":\"LoadError\"}";
    EXPECT_EQ(receiver.textOf(WM_BROWSER_LOAD_ERROR), expected);
    view.CloseBrowser();
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
    // A failed main frame still gives one LOAD_START but never a LOAD_END.
    EXPECT_EQ(receiver.count(WM_BROWSER_LOAD_START), 1u);
    EXPECT_EQ(receiver.count(WM_BROWSER_LOAD_END), 0u);
  }
}

// A page that stops its own load ends it as a stopped load, whatever its text holds: the host hears of no
// error, and the view goes on.
TEST_F(WindowedView, APageThatStopsItsOwnLoadGivesNoErrorWhateverItsTextSays) {
  // Three bodies whose text reads like an error name, the first 300,000 characters long; none of
  // them may turn the page's own stop into an error notification.
  const std::vector<std::string> texts = {"neterror ERR_" + std::string(300000, 'A'), "neterror ERR_NAME_NOT_RESOLVED",
                                          "<div class='error-code'>ERR_CONNECTION_REFUSED</div> main-frame-error"};
  // Routes /stops0, /stops1 and /stops2, added while the server already runs.
  for (size_t i = 0; i < texts.size(); ++i) {
    server_.respond("GET", "/stops" + std::to_string(i),
                    devservice::Response::text("<html><body><p>" + texts[i] +
                                                   "</p><script>window.stop()</script><p>never read</p></body></html>",
                                               "text/html"));
  }
  // The view first loads /page so that the engine page exists to connect to.
  BrowserView view(host_.get(), &receiver_);
  view.CreateBrowser(url("/page"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  QWebEnginePage* page = engineViewIn(host_.get())->page();
  std::vector<bool> ends;
  // Records each loadFinished flag; window.stop() ends the load, which the engine reports with ok
  // false.
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool ok) { ends.push_back(ok); });
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    view.Load(url("/stops" + std::to_string(i)));
    // The i-th stopped load has ended once ends holds i + 1 flags; the earlier /page load finished
    // before the connect and is not among them.
    ASSERT_TRUE(waitFor([&] { return ends.size() == i + 1; }));
    EXPECT_FALSE(ends.back());
    // The page answers the browser's question about its end before this one.
    EXPECT_EQ(runScript(page, "document.body.lastElementChild.tagName").toString(), "SCRIPT");
    // Gives a late error notification the chance to arrive before the count is checked.
    settle();
    EXPECT_EQ(receiver_.count(WM_BROWSER_LOAD_ERROR), 0u) << receiver_.textOf(WM_BROWSER_LOAD_ERROR);
  }
  // A normal load after the stopped ones shows the view still works.
  view.Load(url("/other"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 2; }));
  EXPECT_EQ(runScript(page, "document.title").toString(), "other");
  // One start for /page, one for each stopped load and one for /other: 2 + 3 = 5.
  EXPECT_EQ(receiver_.count(WM_BROWSER_LOAD_START), 2u + texts.size());
  EXPECT_EQ(receiver_.count(WM_BROWSER_LOAD_ERROR), 0u);
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

// The page answers what ended a failed load a moment later; what the host does in that moment comes after
// the error: a close, the host's window going, or a new load.
TEST_F(WindowedView, AFailedLoadIsToldOnceBeforeWhatTheHostDoesNext) {
  // A URL on a port nobody listens on, so the load fails with -102.
  const std::string refused = "http://127.0.0.1:" + std::to_string(freePortThatRefuses()) + "/gone";
  const std::string error = "{\"errorCode\":-102,\"errorText\":\"ERR_CONNECTION_REFUSED\",\"failedUrl\":\"" + refused +
                            "\",\"method\":\"LoadError\"}";
  // The sequence for close and for the window going: /page loads, the refused load starts and
  // fails, then the browser closes; the error always comes before BEFORE_CLOSE.
  const std::vector<unsigned int> closed = {WM_BROWSER_CREATED,    WM_BROWSER_LOAD_START, WM_BROWSER_LOAD_END,
                                            WM_BROWSER_LOAD_START, WM_BROWSER_LOAD_ERROR, WM_BROWSER_BEFORE_CLOSE};
  // What the host does in the same moment the engine reports the failed load.
  enum class Next { close, windowGone, load };
  for (const Next next : {Next::close, Next::windowGone, Next::load}) {
    SCOPED_TRACE(static_cast<int>(next));
    auto window = std::make_unique<QWidget>();
    window->resize(300, 200);
    window->show();
    Receiver receiver;
    BrowserView view(window.get(), &receiver);
    view.CreateBrowser(url("/page"));
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 1; }));
    QWebEnginePage* page = engineViewIn(window.get())->page();
    // Connected after the browser's own handling of the end, which has asked the page by now.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&, next](bool ok) {
      if (ok) return;
      // The close is asked for from inside the page's own signal, before the library has posted
      // the error.
      if (next == Next::close) view.CloseBrowser();
      // Deferred through a zero timer so the window, which owns the page, is not deleted inside
      // the page's own signal; the receiver lives to the end of the iteration, so the timer fires.
      if (next == Next::windowGone) QTimer::singleShot(0, &receiver, [&] { window.reset(); });
      // With the page as the timer's context, the load is dropped if the page has gone by then.
      if (next == Next::load) QTimer::singleShot(0, page, [&] { view.Load(url("/other")); });
    });
    view.Load(refused);
    // In the load case the new load has to come after the error, and the view is closed here since
    // nothing else closes it.
    if (next == Next::load) {
      ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 2; }));
      settle();
      EXPECT_EQ(receiver.messages(),
                (std::vector<unsigned int>{WM_BROWSER_CREATED, WM_BROWSER_LOAD_START, WM_BROWSER_LOAD_END,
                                           WM_BROWSER_LOAD_START, WM_BROWSER_LOAD_ERROR, WM_BROWSER_LOAD_START,
                                           WM_BROWSER_LOAD_END}));
      view.CloseBrowser();
    }
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
    settle();
    // The window case ends without a CloseBrowser call: the window going must produce the same
    // closing sequence as an explicit close.
    if (next != Next::load) {
      EXPECT_EQ(receiver.messages(), closed);
    }
    // In every case the error is told once and with the full text.
    EXPECT_EQ(receiver.textOf(WM_BROWSER_LOAD_ERROR), error);
  }
}

TEST_F(WindowedView, ALoadReplacedBeforeItEndsGivesNoError) {
  // A stalled answer keeps the /slow load from ending until releaseStalls.
  devservice::Response slow = devservice::Response::text("<html>slow</html>", "text/html");
  slow.stall = true;
  server_.respond("GET", "/slow", slow);
  BrowserView view(host_.get(), &receiver_);
  view.CreateBrowser(url("/page"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  view.Load(url("/slow"));
  // Waiting for the request makes sure the slow load is in flight at the server before it is
  // replaced.
  ASSERT_TRUE(waitFor([&] { return !server_.requests("/slow").empty(); }));
  view.Load(url("/other"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 2; }));
  // The stalled answer is released only after the replacing load has ended, so whatever the old
  // load does then must not surface as an error.
  settle();
  server_.releaseStalls();
  settle();
  EXPECT_EQ(receiver_.count(WM_BROWSER_LOAD_ERROR), 0u);
  EXPECT_EQ(runScript(engineViewIn(host_.get())->page(), "document.title").toString(), "other");
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(WindowedView, ACloseBeforeTheBrowserExistsGivesOnlyBeforeClose) {
  BrowserView view(host_.get(), &receiver_);
  // CreateBrowser followed at once by CloseBrowser, before the engine has made the browser.
  view.CreateBrowser(url("/page"));
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  settle();
  // Not even WM_BROWSER_CREATED arrives, and the server never sees the creation URL.
  EXPECT_EQ(receiver_.messages(), std::vector<unsigned int>{WM_BROWSER_BEFORE_CLOSE});
  EXPECT_TRUE(server_.requests("/page").empty());
  // A later load makes a new browser.
  view.Load(url("/other"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 2; }));
}

TEST_F(WindowedView, AUrlAskedForBeforeTheBrowserExistsIsLoadedOnceItDoes) {
  BrowserView view(host_.get(), &receiver_);
  view.CreateBrowser(url("/page"));
  // A Load before the browser exists replaces the creation URL instead of following it.
  view.Load(url("/other"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  settle();
  QWebEngineView* engine = engineViewIn(host_.get());
  ASSERT_NE(engine, nullptr);
  // Only /other was fetched, with a single LOAD_START, so the creation URL was never started and
  // then dropped.
  EXPECT_EQ(engine->url().toString().toStdString(), url("/other"));
  EXPECT_EQ(server_.requests("/other").size(), 1u);
  EXPECT_TRUE(server_.requests("/page").empty());
  EXPECT_EQ(receiver_.count(WM_BROWSER_LOAD_START), 1u);
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(WindowedView, PopupsAreRefusedAndTheViewStays) {
  BrowserView view(host_.get(), &receiver_);
  // Counted before the browser exists, so any pop-up window would raise the count.
  const int topLevels = QApplication::topLevelWidgets().count();
  view.CreateBrowser(url("/popup"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  QWebEnginePage* page = engineViewIn(host_.get())->page();
  // Both ways a page opens a window are tried: window.open and a click on a target=_blank link.
  runScript(page, "window.open('/other'); true");
  runScript(page, "document.getElementById('link').click(); true");
  settle();
  // The view's own page stays where it was, and no request for /other reached the server.
  EXPECT_EQ(page->url().toString().toStdString(), url("/popup"));
  EXPECT_EQ(QApplication::topLevelWidgets().count(), topLevels);
  EXPECT_EQ(host_->findChildren<QWebEngineView*>().size(), 1);
  EXPECT_TRUE(server_.requests("/other").empty());
  EXPECT_EQ(receiver_.count(WM_BROWSER_LOAD_START), 1u);
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(WindowedView, ShowWaitReadyKeepsTheWindowHiddenUntilTheFirstLoadEnds) {
  struct Case {
    bool waitReady;
    bool visibleAtCreated;
  };
  // With the switch, the browser window is hidden when CREATED arrives; without it, visible; in
  // both it is visible at the first LOAD_END.
  for (const Case item : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(item.waitReady);
    Receiver receiver;
    QWidget window;
    window.resize(300, 200);
    window.show();
    BrowserView view(&window, &receiver);
    // The switch is given the value "false" in the waiting case; the value passed is what the case
    // checks.
    if (item.waitReady) view.AppendSwitch("show-wait-ready", "false");
    // Starts at the opposite of the expected value, so a CREATED that never arrives fails the
    // check below.
    bool visibleAtCreated = !item.visibleAtCreated;
    bool visibleAtLoadEnd = false;
    // Runs as each notification is received, so the visibility is sampled at that moment and not
    // after the wait.
    receiver.onMessage = [&](const Notification& record) {
      QWidget* browserWindow = browserWindowIn(&window);
      if (record.message == WM_BROWSER_CREATED) visibleAtCreated = browserWindow && browserWindow->isVisible();
      if (record.message == WM_BROWSER_LOAD_END) visibleAtLoadEnd = browserWindow && browserWindow->isVisible();
    };
    view.CreateBrowser(url("/page"));
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 1; }));
    EXPECT_EQ(visibleAtCreated, item.visibleAtCreated);
    EXPECT_TRUE(visibleAtLoadEnd);
    view.CloseBrowser();
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  }
}

TEST_F(WindowedView, AHideBeforeCreationKeepsTheWindowHiddenThroughLoading) {
  BrowserView view(host_.get(), &receiver_);
  // Hide before the browser exists must hold through creation and the first load.
  view.Hide();
  view.CreateBrowser(url("/page"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  QWidget* browserWindow = browserWindowIn(host_.get());
  ASSERT_NE(browserWindow, nullptr);
  EXPECT_FALSE(browserWindow->isVisible());
  // Show acts at once: the check follows without any wait.
  view.Show();
  EXPECT_TRUE(browserWindow->isVisible());
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(WindowedView, ConsoleMessagesGoToTheBrowserLog) {
  BrowserView view(host_.get(), &receiver_);
  view.CreateBrowser(url("/console"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  // The log line holds the console text in quotes and the page URL after "source: ".
  const std::string expected = "\"lum console marker\", source: " + url("/console");
  // Polls the log until the line appears; if it never does, the whole log is printed.
  ASSERT_TRUE(waitFor([&] { return readFile(viewtest::logFile()).find(expected) != std::string::npos; }))
      << readFile(viewtest::logFile());
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(WindowedView, NoContextMenuAndNoLinkDrags) {
  BrowserView view(host_.get(), &receiver_);
  view.CreateBrowser(url("/page"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  QWebEngineView* engine = engineViewIn(host_.get());
  ASSERT_NE(engine, nullptr);

  // A right-click menu request sent straight to the engine view.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), engine->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(engine, &menuEvent);
  settle();
  // Accepted means the event was taken and not handed on to the host; no popup and no QMenu under
  // the view means no menu showed.
  EXPECT_TRUE(menuEvent.isAccepted());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(engine->findChildren<QMenu*>().isEmpty());

  QMimeData link;
  link.setUrls({QUrl(QString::fromStdString(url("/other")))});
  QDragEnterEvent linkDrag(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &link, Qt::LeftButton, Qt::NoModifier);
  // Accepted beforehand, so a false after sending shows the view turned the link drag down.
  linkDrag.accept();
  QApplication::sendEvent(engine, &linkDrag);
  EXPECT_FALSE(linkDrag.isAccepted());

  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

// Answers the first file dialog that shows up while it lives: runs the answer on it once. The dialogs
// run their own event loops, in which the check keeps firing.
// A dialog's file name box takes the keyboard focus once the dialog is activated, which comes in the
// dialog's own loop before or after the first check, as the machine's load has it; selectFile leaves the
// name alone while the box has the focus, and Open with an empty box keeps the dialog up. The focus is
// taken off the box before the answer, so that the answer works the same either way.
class DialogAnswerer {
 public:
  // Polls every 20 ms for a visible file dialog among the top-level widgets; the timer keeps
  // firing inside the dialog's own event loop.
  explicit DialogAnswerer(std::function<void(QFileDialog*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        // Stopped before answering, so the answer runs once even though the timer's loop goes on.
        timer_.stop();
        ++answered;
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        answer_(dialog);
        return;
      }
    });
    timer_.start();
  }
  // Stays 0 if no dialog ever shows; the cases wait for it to reach 1.
  int answered = 0;

 private:
  std::function<void(QFileDialog*)> answer_;
  QTimer timer_;
};

// A left click at a point of the page, as the user's own (pages only open choosers and go full screen
// on a user's gesture).
void clickAt(QWebEngineView* view, const QPoint& point) {
  // The engine view's input goes to its focus proxy when it has one, so the click is sent there.
  QWidget* target = view->focusProxy() ? view->focusProxy() : view;
  QMouseEvent press(QEvent::MouseButtonPress, point, view->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  // The release carries no buttons still held, as a real button release does.
  QMouseEvent release(QEvent::MouseButtonRelease, point, view->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The centre of an element of the page, in the view's coordinates.
QPoint centreOf(QWebEnginePage* page, const QString& id) {
  // Asks the page for the element's bounding box and returns its centre as a two-element list.
  const QVariantList box = runScript(page, QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                          ".getBoundingClientRect();return [r.left+r.width/2,"
                                                          "r.top+r.height/2];})()")
                                               .arg(id))
                               .toList();
  // (-1, -1) when the script gave no two-element list, e.g. for a missing element; a click there
  // falls outside the page.
  return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint(-1, -1);
}

// The documents folder the download dialog must offer, named by the user's folder settings.
std::string documentsFolderSetUp() {
  // A documents folder with a name of its own, so the dialog can only offer it by reading the
  // user's folder settings.
  const std::string folder = lumtest::tempHome() + "/Unterlagen";
  const std::string config = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
  // The config folder may not exist yet; without it the settings file could not be written.
  QDir().mkpath(QString::fromStdString(config));
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << folder << "\"\n";
  return folder;
}

TEST_F(WindowedView, ADownloadOffersAPathInTheDocumentsFolderAndReportsItsProgress) {
  const std::string documents = documentsFolderSetUp();
  // 256 KiB served in 16 KiB chunks, 20 ms apart: 16 chunks over at least about 320 ms, which
  // leaves time for progress notifications; 256 * 1024 = 262144 is the total the regex below
  // accepts.
  const uint64_t size = 256 * 1024;
  devservice::Response file;
  file.contentType = "application/octet-stream";
  file.headers = {{"Content-Disposition", "attachment; filename=\"notes.bin\""}};
  file.generatedBytes = size;
  file.chunkSize = 16 * 1024;
  file.chunkDelayMs = 20;
  server_.respond("GET", "/notes", file);
  server_.respond("GET", "/download",
                  devservice::Response::text("<html><body><a id='d' href='/notes'>d</a></body></html>", "text/html"));
  const std::string target = documents + "/notes.bin";
  // First saved, then cancelled; the target is removed before each pass so the cancelled case
  // cannot see the file the first one wrote.
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "saved" : "cancelled in the dialog");
    QFile::remove(QString::fromStdString(target));
    Receiver receiver;
    BrowserView view(host_.get(), &receiver);
    view.CreateBrowser(url("/download"));
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 1; }));
    std::string offered;
    DialogAnswerer answerer([&](QFileDialog* dialog) {
      // The path the dialog offers, read before the answer changes anything.
      offered = dialog->selectedFiles().value(0).toStdString();
      if (accept) {
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        dialog->reject();
      }
    });
    runScript(engineViewIn(host_.get())->page(), "document.getElementById('d').click(); true");
    ASSERT_TRUE(waitFor([&] { return answerer.answered == 1; }));
    EXPECT_EQ(offered, target);
    if (accept) {
      // Waits until the file has its full size before the progress notifications are checked.
      ASSERT_TRUE(waitFor([&] { return QFileInfo(QString::fromStdString(target)).size() == static_cast<qint64>(size); }));
      ASSERT_GE(receiver.count(WM_BROWSER_DOWNLOAD_PROGRESS), 1u);
      // The total is unknown (-1) until the reply's length has arrived.
      const std::regex expected("\\{\"iAllBytes\":(-1|262144)\\.0,\"iReceiveBytes\":([0-9]+)\\.0,\"method\":"
                                "\"DownloadProgress\",\"strUrl\":\"" +
                                url("/notes") + "\"\\}");
      // Every progress notification has to match, and none may report more bytes received than the
      // file holds.
      for (const auto& record : receiver.received) {
        if (record.message != WM_BROWSER_DOWNLOAD_PROGRESS) continue;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(record.text, match, expected)) << record.text;
        EXPECT_LE(std::stoull(match[2].str()), size);
      }
      // Byte for byte the body the server generated.
      EXPECT_EQ(readFile(target), devservice::generatedBody(size));
    } else {
      settle();
      // A cancelled download reports no progress and leaves no file.
      EXPECT_EQ(receiver.count(WM_BROWSER_DOWNLOAD_PROGRESS), 0u);
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
    }
    view.CloseBrowser();
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  }
}

TEST_F(WindowedView, FileChoosersUseTheLibrarysDialogAndFoldersTheEnginesOwn) {
  // A folder holding a.txt, the file the first case picks.
  const QString folder = QString::fromStdString(lumtest::tempHome() + "/uploads");
  QDir().mkpath(folder);
  std::ofstream((folder + "/a.txt").toStdString()) << "a";
  server_.respond("GET", "/upload",
                  devservice::Response::text(
                      "<html><body style='margin:0'>"
                      "<input type=file id=one accept='.txt,image/png' style='position:absolute;left:0;top:0;"
                      "width:200px;height:40px'>"
                      "<input type=file id=many multiple style='position:absolute;left:0;top:60px;width:200px;"
                      "height:40px'>"
                      "<input type=file id=dir webkitdirectory style='position:absolute;left:0;top:120px;"
                      "width:200px;height:40px'></body></html>",
                      "text/html"));
  BrowserView view(host_.get(), &receiver_);
  view.CreateBrowser(url("/upload"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  QWebEngineView* engine = engineViewIn(host_.get());
  ASSERT_NE(engine, nullptr);

  struct Case {
    const char* input;
    bool choose;                 // pick a.txt, else cancel
    std::string dialogName;      // whose dialog shows
    QStringList filters;         // the dialog's name filters (ours only)
    std::string notification;    // 4038's text, empty for none
    int filesInPage;
  };
  const std::string chosen = (folder + "/a.txt").toStdString();
  // Three inputs: one file with an accept list, which is chosen; many files, cancelled; a folder,
  // left to the engine's dialog.
  const std::vector<Case> cases = {
      // The engine hands the types first, then the extensions.
      {"one", true, "browserview-file-dialog", {"*.png", "*.txt", "All Files (*)"},
       "{\"file_paths\":[\"" + chosen + "\"],\"mode\":\"open\"}", 1},
      {"many", false, "browserview-file-dialog", {}, "", 0},
      // Folders: the library leaves them to the engine, whose dialog chooses a folder.
      {"dir", false, "", {}, "", 0},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.input);
    // Cleared per case, so the notification count below counts only this case's.
    receiver_.received.clear();
    std::string dialogName;
    QStringList filters;
    QString selectedFilter;
    // Starts at AnyFile, so a folder dialog that never ran fails the folder check below.
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    DialogAnswerer answerer([&](QFileDialog* dialog) {
      dialogName = dialog->objectName().toStdString();
      filters = dialog->nameFilters();
      selectedFilter = dialog->selectedNameFilter();
      fileMode = dialog->fileMode();
      if (item.choose) {
        dialog->selectFile(QString::fromStdString(chosen));
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        dialog->reject();
      }
    });
    // A real click through the input widget, since the page opens a chooser only on a user's
    // gesture.
    clickAt(engine, centreOf(engine->page(), item.input));
    ASSERT_TRUE(waitFor([&] { return answerer.answered == 1; }));
    settle();
    // Cases with no dialog name expect a dialog that is not the library's, in a folder mode.
    if (!item.dialogName.empty()) {
      EXPECT_EQ(dialogName, item.dialogName);
    } else {
      EXPECT_NE(dialogName, "browserview-file-dialog");
      EXPECT_TRUE(fileMode == QFileDialog::Directory || static_cast<int>(fileMode) == 4)  // DirectoryOnly
          << fileMode;
    }
    // The filters come in the engine's order, types before extensions, then All Files; the first
    // is preselected.
    if (!item.filters.isEmpty()) {
      EXPECT_EQ(filters, item.filters);
      EXPECT_EQ(selectedFilter, item.filters.first());
    }
    if (item.notification.empty()) {
      EXPECT_EQ(receiver_.count(WM_BROWSER_FILE_DIALOG), 0u);
    } else {
      ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_FILE_DIALOG) == 1; }));
      EXPECT_EQ(receiver_.textOf(WM_BROWSER_FILE_DIALOG), item.notification);
    }
    const QString script = QStringLiteral("document.getElementById('%1').files.length").arg(item.input);
    EXPECT_EQ(runScript(engine->page(), script).toInt(), item.filesInPage);
  }
  // The first input keeps a.txt after the later cases were cancelled on other inputs.
  EXPECT_EQ(runScript(engine->page(), "document.getElementById('one').files[0].name").toString(), "a.txt");
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(WindowedView, FullScreenCoversTheScreenAndGivesTheWindowItsGeometryBack) {
  server_.respond("GET", "/full",
                  devservice::Response::text("<html><body style='margin:0'><button id=go style='width:100%;"
                                             "height:100px' onclick='document.documentElement.requestFullscreen()'>"
                                             "go</button></body></html>",
                                             "text/html"));
  // A known geometry to compare against once full screen ends.
  const QRect before(40, 30, 500, 400);
  host_->setGeometry(before);
  BrowserView view(host_.get(), &receiver_);
  view.CreateBrowser(url("/full"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  QWebEngineView* engine = engineViewIn(host_.get());
  ASSERT_NE(engine, nullptr);
  // Full screen is expected to cover the primary screen exactly.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  clickAt(engine, centreOf(engine->page(), "go"));
  // On a timeout the host's geometry and the screen's size are printed.
  ASSERT_TRUE(waitFor([&] { return host_->geometry() == screen; }))
      << host_->geometry().x() << "," << host_->geometry().y() << " " << host_->geometry().width() << "x"
      << host_->geometry().height() << " screen " << screen.width() << "x" << screen.height();
  // While full screen the host window stays on top; the flag is taken off again on leaving.
  EXPECT_TRUE(host_->windowFlags() & Qt::WindowStaysOnTopHint);
  // The engine view follows the host's size in both directions.
  ASSERT_TRUE(waitFor([&] { return engine->size() == screen.size(); }));
  runScript(engine->page(), "document.exitFullscreen(); true");
  ASSERT_TRUE(waitFor([&] { return host_->geometry() == before; }));
  EXPECT_FALSE(host_->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_TRUE(waitFor([&] { return engine->size() == before.size(); }));
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(WindowedView, CookiesSetThroughTheViewGoWithLoadsAndAreReadBackToTheNotifyReceiver) {
  BrowserView view(host_.get(), &receiver_);
  // Set before the browser exists, with a space in the value; the empty one has no value at all.
  view.SetCookie("http", "127.0.0.1", "lumsid", "s 1");
  view.SetCookie("http", "127.0.0.1", "empty", "");
  view.CreateBrowser(url("/page"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  ASSERT_EQ(server_.requests("/page").size(), 1u);
  // The first request of the page already carries the cookie set before creation.
  EXPECT_EQ(server_.requests("/page")[0].cookie("lumsid"), "s 1");
  // Read back without a browser, on the host's thread: the read goes to the engine's IO thread.
  Receiver reader;
  // A view with no window, made only to read cookies; its own receiver gets the answer.
  BrowserView other(static_cast<QWidget*>(nullptr), &reader);
  other.GetCookie(url("/anything"));
  ASSERT_TRUE(waitFor([&] { return reader.count(WM_BROWSER_COOKIE) == 1; }));
  settle();
  // Only the cookie notification arrives, and its text holds lumsid alone.
  EXPECT_EQ(reader.messages(), std::vector<unsigned int>{WM_BROWSER_COOKIE});
  EXPECT_EQ(reader.textOf(WM_BROWSER_COOKIE), "{\"cookieName\":\"lumsid\",\"cookieValue\":\"s 1\",\"method\":\"cookie\"}");
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

// The browser shown in a window, found among the open ones.
CefRefPtr<CefBrowser> browserIn(QWidget* window) {
  // Tries browser ids 1 to 999 and returns the first whose window widget lies under the given
  // window; nullptr if none does.
  for (int id = 1; id < 1000; ++id) {
    CefRefPtr<CefBrowser> browser = cefstandin::FindBrowser(id);
    if (!browser) continue;
    // The handle is taken as a QWidget pointer, and isAncestorOf then checks it is inside the
    // window at any depth.
    auto* widget = static_cast<QWidget*>(browser->GetHost()->GetWindowHandle());
    if (widget && window->isAncestorOf(widget)) return browser;
  }
  return nullptr;
}

// Builds a process message with the given name and lets fill set its argument list.
CefRefPtr<CefProcessMessage> message(const std::string& name, const std::function<void(CefListValue&)>& fill) {
  CefRefPtr<CefProcessMessage> result = CefProcessMessage::Create(name);
  fill(*result->GetArgumentList());
  return result;
}

TEST_F(WindowedView, PageMessagesBecomeNotificationsAndMalformedOnesAreDropped) {
  BrowserView view(host_.get(), &receiver_);
  view.CreateBrowser(url("/page"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  CefRefPtr<CefBrowser> browser = browserIn(host_.get());
  ASSERT_TRUE(browser);
  // Narrowed to int so it can go in SetInt as the frame of the uncaught-error messages.
  const int mainFrame = static_cast<int>(browser->GetMainFrame()->GetIdentifier());

  struct Case {
    const char* label;
    CefRefPtr<CefProcessMessage> message;
    unsigned int expectedMessage;  // 0: dropped
    std::string expectedText;
  };
  const std::string call = "ToBrowser#CallMethodNotify";
  const std::string invoke = "ToBrowser#InvokeMethodNotify";
  const std::string error = "ToBrowser#UncaughtExceptionNotify";
  // The head of a call or invoke message: an int at 0, the kind at 1 and the method name at 2.
  auto head = [](const std::string& kind, const std::string& method) {
    return [kind, method](CefListValue& args) {
      args.SetInt(0, 7);
      args.SetString(1, kind);
      args.SetString(2, method);
    };
  };
  // Each case is a message delivered as if from the page, with the notification it should give (0
  // when it should be dropped) and that notification's text; keys in the texts come in
  // alphabetical order.
  const std::vector<Case> cases = {
      {"call, object arguments, callback",
       message(call, [&](CefListValue& a) { head("callMethod", "m")(a), a.SetString(3, "{\"a\":1}"), a.SetString(4, "cb1"); }),
       WM_BROWSER_CALL_METHOD, "{\"arguments\":{\"a\":1},\"callback\":\"cb1\",\"method\":\"m\"}"},
      {"call, empty object", message(call, [&](CefListValue& a) { head("callMethod", "m")(a), a.SetString(3, "{}"); }),
       WM_BROWSER_CALL_METHOD, "{\"arguments\":{},\"method\":\"m\"}"},
      {"call, a list is no arguments",
       message(call, [&](CefListValue& a) { head("callMethod", "m")(a), a.SetString(3, "[1,2]"); }),
       WM_BROWSER_CALL_METHOD, "{\"method\":\"m\"}"},
      {"call, not JSON", message(call, [&](CefListValue& a) { head("callMethod", "m")(a), a.SetString(3, "{a:"); }),
       WM_BROWSER_CALL_METHOD, "{\"method\":\"m\"}"},
      {"call, method alone", message(call, head("callMethod", "m")), WM_BROWSER_CALL_METHOD, "{\"method\":\"m\"}"},
      {"invoke, object then more",
       message(invoke, [&](CefListValue& a) { head("invokeMethod", "n")(a), a.SetString(3, "{\"a\":1}"), a.SetInt(4, 2); }),
       WM_BROWSER_INVOKE_METHOD, "{\"arguments\":{\"a\":1},\"method\":\"n\"}"},
      {"invoke, raw elements",
       message(invoke, [&](CefListValue& a) { head("invokeMethod", "n")(a), a.SetInt(3, 5), a.SetBool(4, true); }),
       WM_BROWSER_INVOKE_METHOD, "{\"arguments\":[5,true],\"method\":\"n\"}"},
      {"invoke, a string that is no object stays",
       message(invoke, [&](CefListValue& a) { head("invokeMethod", "n")(a), a.SetString(3, "x"); }),
       WM_BROWSER_INVOKE_METHOD, "{\"arguments\":[\"x\"],\"method\":\"n\"}"},
      {"invoke, no arguments", message(invoke, head("invokeMethod", "n")), WM_BROWSER_INVOKE_METHOD,
       "{\"arguments\":[],\"method\":\"n\"}"},
      {"uncaught error",
       message(error,
               [&](CefListValue& a) {
                 // Layout of an uncaught error: frame id, message, script URL, then line; as the
                 // expected text shows, 4 becomes startColumn 1, 5 endColumn 2, 6 startPos 10 and
                 // 7 endPos 11.
                 a.SetInt(0, mainFrame), a.SetString(1, "boom"), a.SetString(2, "http://x/a.js"), a.SetInt(3, 3);
                 a.SetInt(4, 1), a.SetInt(5, 2), a.SetInt(6, 10), a.SetInt(7, 11);
               }),
       WM_BROWSER_JS_EXCEPTION,
       "{\"endColumn\":2,\"endPos\":11,\"errMsg\":\"boom\",\"frameUrl\":\"" + url("/page") +
           "\",\"jsLocalPath\":\"\",\"jsUrl\":\"http://x/a.js\",\"line\":3,\"startColumn\":1,\"startPos\":10}"},
      {"uncaught error, line not an int",
       message(error,
               [&](CefListValue& a) { a.SetInt(0, mainFrame), a.SetString(1, "e"), a.SetString(2, "u"), a.SetString(3, "3"); }),
       WM_BROWSER_JS_EXCEPTION,
       "{\"endColumn\":0,\"endPos\":0,\"errMsg\":\"e\",\"frameUrl\":\"" + url("/page") +
           "\",\"jsLocalPath\":\"\",\"jsUrl\":\"u\",\"line\":0,\"startColumn\":0,\"startPos\":0}"},
      {"uncaught error of an unknown frame",
       message(error, [&](CefListValue& a) { a.SetInt(0, 12345), a.SetString(1, "e"); }), 0, ""},
      {"call, wrong kind", message(call, head("invokeMethod", "m")), 0, ""},
      {"call, method not a string",
       message(call, [&](CefListValue& a) { a.SetInt(0, 1), a.SetString(1, "callMethod"), a.SetInt(2, 3); }), 0, ""},
      {"call, too short", message(call, [&](CefListValue& a) { a.SetInt(0, 1); }), 0, ""},
      {"name in another case", message("ToBrowser#callMethodNotify", head("callMethod", "m")), 0, ""},
      {"name with a trailing character", message(call + " ", head("callMethod", "m")), 0, ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.label);
    receiver_.received.clear();
    // Delivered straight to the browser by id; false would mean no browser took it.
    ASSERT_TRUE(cefstandin::DeliverToBrowser(browser->GetIdentifier(), item.message));
    settle();
    // A dropped message gives nothing at all, checked after settle.
    if (item.expectedMessage == 0) {
      EXPECT_TRUE(receiver_.received.empty());
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return !receiver_.received.empty(); }));
    // A delivered message gives exactly one notification, with the expected number and text.
    ASSERT_EQ(receiver_.received.size(), 1u);
    EXPECT_EQ(receiver_.received[0].message, item.expectedMessage);
    EXPECT_EQ(receiver_.received[0].text, item.expectedText);
  }
  // The first uncaught error (endColumn 2) was also written to the browser log as a js-error line.
  EXPECT_NE(readFile(viewtest::logFile()).find("]: [[js-error]]{\"endColumn\":2"), std::string::npos);
  receiver_.received.clear();
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(WindowedView, TwoViewsInOneWindowAndTheHostWindowDestroyedFirst) {
  Receiver first;
  Receiver second;
  // Two halves of one host window, each the window of its own view.
  auto* left = new QWidget(host_.get());
  auto* right = new QWidget(host_.get());
  left->setGeometry(0, 0, 320, 480);
  right->setGeometry(320, 0, 320, 480);
  left->show();
  right->show();
  auto a = std::make_unique<BrowserView>(left, &first);
  auto b = std::make_unique<BrowserView>(right, &second);
  a->CreateBrowser(url("/page"));
  b->CreateBrowser(url("/other"));
  ASSERT_TRUE(waitFor([&] { return first.count(WM_BROWSER_LOAD_END) == 1 && second.count(WM_BROWSER_LOAD_END) == 1; }));
  EXPECT_EQ(engineViewIn(left)->page()->title(), "page");
  EXPECT_EQ(engineViewIn(right)->page()->title(), "other");
  // The views go with the host's window still up, then the window goes first and ends both browsers.
  a.reset();
  host_.reset();
  ASSERT_TRUE(waitFor([&] { return first.count(WM_BROWSER_BEFORE_CLOSE) == 1 && second.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  // Operations on a view whose window is gone do nothing.
  b->Show();
  b->Resize(100, 100);
  b->RunJavaScriptCode("1");
  b->CloseBrowser();
  b.reset();
  settle();
}

TEST_F(WindowedView, OneViewPerWindow) {
  std::vector<std::unique_ptr<QWidget>> windows;
  std::vector<std::unique_ptr<Receiver>> receivers;
  std::vector<std::unique_ptr<BrowserView>> views;
  // Two separate top-level windows, each with its own receiver and view.
  for (int i = 0; i < 2; ++i) {
    windows.emplace_back(new QWidget());
    windows.back()->resize(200, 200);
    windows.back()->show();
    receivers.emplace_back(new Receiver());
    views.emplace_back(new BrowserView(windows.back().get(), receivers.back().get()));
    views.back()->CreateBrowser(url(i == 0 ? "/page" : "/other"));
  }
  ASSERT_TRUE(waitFor([&] {
    return receivers[0]->count(WM_BROWSER_LOAD_END) == 1 && receivers[1]->count(WM_BROWSER_LOAD_END) == 1;
  }));
  // Each view is closed and both closings awaited before any view or window is destroyed.
  for (auto& view : views) view->CloseBrowser();
  ASSERT_TRUE(waitFor([&] {
    return receivers[0]->count(WM_BROWSER_BEFORE_CLOSE) == 1 && receivers[1]->count(WM_BROWSER_BEFORE_CLOSE) == 1;
  }));
  // Views go before their windows.
  views.clear();
  windows.clear();
  settle();
}

// Last: the switch stays in the process-wide store.
TEST_F(WindowedView, TheLastBrowserWindowGoingEndsTheMessageLoopWithTheSwitch) {
  // Set in the process-wide store and never taken back, which is why this case must run last.
  XCefSetting::IniStance()->AppendSwitch("quit-on-lastwindow-closed", "");
  // The second window is never shown.
  auto second = std::make_unique<QWidget>();
  BrowserView view(host_.get(), &receiver_);
  Receiver otherReceiver;
  BrowserView other(second.get(), &otherReceiver);
  view.CreateBrowser(url("/page"));
  other.CreateBrowser(url("/other"));
  bool firstGone = false;
  receiver_.onMessage = [&](const Notification& record) {
    // The first view closes once its page has loaded.
    if (record.message == WM_BROWSER_LOAD_END) view.CloseBrowser();
    if (record.message == WM_BROWSER_BEFORE_CLOSE) {
      // The first window goes while the other remains: the loop goes on.
      QTimer::singleShot(0, [&] {
        // Deferred to a zero timer so the host is not destroyed inside the notification; the other
        // view's browser is closed only after the first window has gone.
        host_.reset();
        firstGone = true;
        other.CloseBrowser();
      });
    }
  };
  otherReceiver.onMessage = [&](const Notification& record) {
    if (record.message == WM_BROWSER_BEFORE_CLOSE) {
      // The other browser closes only after the first window has gone, so the loop lasted past the
      // first window's end.
      EXPECT_TRUE(firstGone);
      // The last window goes, which ends the message loop that Exec runs.
      QTimer::singleShot(0, [&] { second.reset(); });
    }
  };
  // Exec returns 0 once the loop ends after the last browser window has gone.
  EXPECT_EQ(BrowserView::Exec(), 0);
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(otherReceiver.count(WM_BROWSER_BEFORE_CLOSE), 1u);
}

}  // namespace
