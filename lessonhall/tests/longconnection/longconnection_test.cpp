// The classroom's long-connection client: the inbound filter, the connection's states and quality as
// notifications on the GUI thread, and, against the local service, the sign request, pushed signals, a
// failed sign tried again, a lost connection restored by the network core, a kick, and the shutdown.
#include "devservice/longconnection.h"
#include "childrun.h"
#include "cnotificationcenter.h"
#include "devservice/server.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "messagecapture.h"
#include "netkernel/netkernel.h"
#include "observer.h"
#include "platform/jsonstring.h"
#include "pushchannel/pushchannel.h"
#include "testenvironment.h"
#include "xlivestreamscseventhandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using classroomtest::Delivery;
using classroomtest::Observer;
using classroomtest::processEventsUntil;
using devservice::LongConnection;
using devservice::Response;
using devservice::Server;
using lumtest::MessageCapture;

namespace {

constexpr std::chrono::seconds kLimit(30);  // only keeps a broken test from hanging
// This is the cookie the fixture signs in with. Tests check that it reaches the sign request but
// never a log line.
const char kCookie[] = "lumuss-cookie-0123456789abcdef";
// These are the four notifications that the connection's states turn into. states_ and the state
// cases subscribe to all of them.
const int kStateIds[] = {LUM_SCS_ID_CONNECTED, LUM_SCS_ID_DISCONNECTED, LUM_SCS_ID_GET_SIGN_FAILED,
                         LUM_SCS_ID_QUALITY_LEVEL};

// The data of one push: a JSON array of the item texts.
std::string batch(const std::vector<std::string>& items) {
  // Each item text is appended as a JSON string, so a push's data is an array of texts, each
  // holding one item's own JSON.
  QJsonArray array;
  for (const std::string& text : items) array.append(QString::fromStdString(text));
  return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

// The hand-written items below show the keys the handler reads from an item: to_liveid, msg_id,
// sig_no and data.
std::string item(int liveId, unsigned msgId, int sigNo, const std::string& data) {
  return devservice::pushItem(liveId, msgId, sigNo, data);
}

// A batch of 20 items whose data writes one key twice as Qt reads keys: an escaped lone surrogate, then
// U+FFFD in UTF-8. Qt keeps one member and leaks the object the other held (a list of 4096 numbers here).
std::string batchOfItemsWithAKeyQtMerges() {
  // The list reads "0,1,…,4095", which makes the leaked object large enough for the sanitizer to
  // report.
  std::string list;
  for (int n = 0; n < 4096; ++n) list += (n ? "," : "") + std::to_string(n);
  const std::string data = R"({"a\ud83d":{"list":[)" + list + "]},\"a\xEF\xBF\xBD\":1}";
  std::vector<std::string> items;
  // Twenty items for lesson 7 with msg_id 1 to 20 and the same data, so every item hits the key
  // that is read twice.
  for (unsigned n = 1; n <= 20; ++n) items.push_back(item(7, n, 300025, data));
  return batch(items);
}

// Only the id and value are kept, so cases compare what was delivered without the thread flag or
// ret.
std::vector<std::pair<int, QString>> pairsOf(const std::vector<Delivery>& deliveries) {
  std::vector<std::pair<int, QString>> pairs;
  for (const Delivery& delivery : deliveries) pairs.emplace_back(delivery.id, delivery.value);
  return pairs;
}

// --- The inbound filter, fed directly.

TEST(ScsInboundFilter, PassesEachNewItemOfTheLessonAndDropsOnlyWhatItMust) {
  // lastMsgId is what the handler holds after all of the case's batches, and it shows which items
  // counted as new.
  struct Case {
    const char* what;
    int liveId;
    std::vector<std::string> batches;
    std::vector<std::pair<int, QString>> delivered;
    std::vector<QString> lines;  // parts of log lines that must appear, in any order
    quint32 lastMsgId;
  };
  // An item passes when its to_liveid equals the manager's live id, with a missing one accepted
  // while that id is 0, and its msg_id differs from the last one accepted. Only the immediately
  // previous number is remembered: 5, 4, 5 all pass. Since lastMsgId starts at 0, a first item
  // with msg_id 0 is dropped. Numbers given as text are accepted, and data that is not an object
  // is delivered as "{}".
  const Case cases[] = {
      {"one item for the lesson",
       7,
       {batch({item(7, 1, 300025, R"({"page":2})")})},
       {{300025, R"({"page":2})"}},
       {},
       1},
      {"the same batch again",
       7,
       {batch({item(7, 1, 300025, R"({"page":2})")}), batch({item(7, 1, 300025, R"({"page":2})")})},
       {{300025, R"({"page":2})"}},
       {"repeat msg_id=1"},
       1},
      {"a repeat inside a batch drops only itself",
       7,
       {batch({item(7, 2, 300025, "{}"), item(7, 2, 300025, "{}"), item(7, 3, 300026, R"({"q":1})")})},
       {{300025, "{}"}, {300026, R"({"q":1})"}},
       {"repeat msg_id=2"},
       3},
      {"an item for another lesson",
       7,
       {batch({item(8, 4, 300025, "{}"), item(7, 5, 300027, "{}")})},
       {{300027, "{}"}},
       {"Error liveId"},
       5},
      {"older numbers pass again",
       7,
       {batch({item(7, 5, 300025, "{}"), item(7, 4, 300025, "{}"), item(7, 5, 300025, "{}")})},
       {{300025, "{}"}, {300025, "{}"}, {300025, "{}"}},
       {},
       5},
      {"the first item with msg_id 0 counts as a repeat",
       7,
       {batch({item(7, 0, 300025, "{}"), item(7, 6, 300004, "{}")})},
       {{300004, "{}"}},
       {"repeat msg_id=0"},
       6},
      {"no live id yet, items without one",
       0,
       {batch({R"({"msg_id":9,"sig_no":300004,"data":{"a":[1,2]}})"})},
       {{300004, R"({"a":[1,2]})"}},
       {},
       9},
      {"numbers as texts",
       7,
       {batch({R"({"to_liveid":"7","msg_id":"11","sig_no":"300025","data":{"p":"x"}})"})},
       {{300025, R"({"p":"x"})"}},
       {},
       11},
      {"data that is no object",
       7,
       {batch({item(7, 12, 300025, R"("text")"), item(7, 13, 300025, "42"),
               R"({"to_liveid":7,"msg_id":14,"sig_no":300025})"})},
       {{300025, "{}"}, {300025, "{}"}, {300025, "{}"}},
       {},
       14},
      // Refused whole, so nothing is leaked (the sanitizer build reports a leak at the program's end).
      {"items whose data repeats a key as Qt reads it", 7, {batchOfItemsWithAKeyQtMerges()}, {}, {"Error liveId"}, 0},
      {"no array", 7, {"{}", "not json", "", "\"[]\""}, {}, {}, 0},
      {"elements that are no object texts",
       7,
       {R"([1,{"to_liveid":7,"msg_id":1},"[]","garbage"])"},
       {},
       {"Error liveId"},
       0},
  };
  // The last three cases drop everything. A batch holding an item whose data Qt merges is refused
  // whole and logged as "Error liveId", so lastMsgId stays 0. Text that is not an array is dropped
  // without that line. Elements that are not object texts are dropped with it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A manager built for each case brings its own handler, so lastMsgId starts at 0 in every
    // case.
    LUMLiveNetMgr manager;
    manager.setLiveId(c.liveId);
    Observer observer;
    for (int id : {300004, 300025, 300026, 300027}) CNotificationCenter::instance()->addObserver(id, &observer);
    MessageCapture capture;
    // Called on the GUI thread, the handler delivers at once: received is checked with no event
    // processing in between.
    for (const std::string& text : c.batches) manager.scsEventHandler()->onScsData(0, text);
    EXPECT_EQ(pairsOf(observer.received), c.delivered);
    for (const QString& line : c.lines) EXPECT_TRUE(MessageCapture::saw(line)) << line.toStdString();
    EXPECT_EQ(manager.scsEventHandler()->lastMsgId(), c.lastMsgId);
    CNotificationCenter::instance()->removeObserver(&observer);
  }
}

// Called from another thread, the handler only queues the delivery. Nothing arrives until the GUI
// thread processes events, and it then arrives there.
TEST(ScsInboundFilter, DeliversOnTheGuiThreadWhenCalledFromTheConnectionsThread) {
  LUMLiveNetMgr manager;
  manager.setLiveId(7);
  Observer observer;
  CNotificationCenter::instance()->addObserver(LUM_SCS_ID_PAGETURN, &observer);
  std::thread connection(
      [&] { manager.scsEventHandler()->onScsData(0, batch({item(7, 1, 300025, R"({"page":3})")})); });
  connection.join();
  EXPECT_TRUE(observer.received.empty());  // queued, not called on the connection's thread
  ASSERT_TRUE(processEventsUntil([&] { return !observer.received.empty(); }));
  EXPECT_TRUE(observer.received.front().onGuiThread);
  EXPECT_EQ(observer.received.front().value, R"({"page":3})");
  CNotificationCenter::instance()->removeObserver(&observer);
}

// --- The connection's states.

TEST(ScsStates, BecomeNotificationsWithTheirValues) {
  // The expected pairs are: connected gives 31026 with "-1". A disconnect, a failed connect (1)
  // and a kick (5) all give 31027 with "-1". A failed sign (6) gives 31025 with "0". Any other
  // error, and a logged line, give nothing. Quality gives 30000 with the level as text.
  struct Case {
    const char* what;
    std::function<void(XLiveStreamScsEventHandler&)> event;
    std::vector<std::pair<int, QString>> delivered;
    QString line;  // a part of the log line it writes ("" for none)
  };
  const Case cases[] = {
      {"connected", [](XLiveStreamScsEventHandler& h) { h.onScsConnected(); }, {{31026, "-1"}}, ""},
      {"disconnected",
       [](XLiveStreamScsEventHandler& h) { h.onDisconnected(); },
       {{31027, "-1"}},
       "[ SCS ][ onDisconnected ]"},
      {"a failed connect",
       [](XLiveStreamScsEventHandler& h) { h.onScsError(1, "refused"); },
       {{31027, "-1"}},
       "refused"},
      {"a kick",
       [](XLiveStreamScsEventHandler& h) { h.onScsError(5, "signed in elsewhere"); },
       {{31027, "-1"}},
       "signed in elsewhere"},
      {"a failed sign",
       [](XLiveStreamScsEventHandler& h) { h.onScsError(6, "[PushChannel] Get sign failed!"); },
       {{31025, "0"}},
       "Get sign failed!"},
      {"another error", [](XLiveStreamScsEventHandler& h) { h.onScsError(7, "something else"); }, {}, "something else"},
      {"quality", [](XLiveStreamScsEventHandler& h) { h.onScsStateChanged(3); }, {{30000, "3"}}, ""},
      {"a log line of the connection",
       [](XLiveStreamScsEventHandler& h) { h.onScsLogging("core says hi"); },
       {},
       "[ SCS ][ onScsLogging ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LUMLiveNetMgr manager;
    Observer observer;
    for (int id : kStateIds) CNotificationCenter::instance()->addObserver(id, &observer);
    MessageCapture capture;
    // Each event is raised from a thread of its own, as the connection's thread would raise it.
    std::thread connection([&] { c.event(*manager.scsEventHandler()); });
    connection.join();
    if (!c.delivered.empty()) {
      ASSERT_TRUE(processEventsUntil([&] { return observer.received.size() >= c.delivered.size(); }));
      EXPECT_TRUE(observer.received.front().onGuiThread);
    }
    // One more round of events runs before the comparison, so a delivery that was queued but not
    // expected, as in the cases expecting none, shows up.
    QCoreApplication::processEvents();
    EXPECT_EQ(pairsOf(observer.received), c.delivered);
    if (!QString(c.line).isEmpty()) {
      EXPECT_TRUE(MessageCapture::saw(c.line));
    }
    // This stops any retry the error cases may have scheduled before the manager and its timer go.
    manager.scsEventHandler()->findChild<QTimer*>("scsReconnectTimer")->stop();
    CNotificationCenter::instance()->removeObserver(&observer);
  }
}

// A token is masked to its first four characters plus "****", both inside a JSON text and in a
// URL's query.
TEST(ScsStates, SecretsInTheConnectionsLinesAreMasked) {
  LUMLiveNetMgr manager;
  MessageCapture capture;
  manager.scsEventHandler()->onScsLogging(R"(config {"token":"0123456789abcdefXYZ"})");
  manager.scsEventHandler()->onScsError(7, "url https://h/x?token=0123456789abcdefXYZ");
  EXPECT_FALSE(MessageCapture::saw("0123456789abcdefXYZ"));
  EXPECT_TRUE(MessageCapture::saw("0123****"));
}

// Each failed sign doubles the single-shot retry delay: 2000, 4000, … 64000. The next doubling
// would give 128000, so the delay stops at 120000. A connection that stands stops the timer and
// sets the delay back to 2000.
TEST(ScsStates, FailedSignsWaitLongerEachTimeUntilAConnectionStands) {
  LUMLiveNetMgr manager;
  XLiveStreamScsEventHandler* handler = manager.scsEventHandler();
  auto* timer = handler->findChild<QTimer*>("scsReconnectTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  // Starting from a connection that stands shows that the first failure after it waits 2000.
  handler->onScsConnected();
  std::vector<int> waits;
  for (int failure = 0; failure < 9; ++failure) {
    handler->onScsError(6, "[PushChannel] Get sign failed!");
    QCoreApplication::processEvents();
    EXPECT_TRUE(timer->isActive());
    waits.push_back(timer->interval());
  }
  EXPECT_EQ(waits, (std::vector<int>{2000, 4000, 8000, 16000, 32000, 64000, 120000, 120000, 120000}));
  handler->onScsConnected();
  EXPECT_EQ(XLiveStreamScsEventHandler::reconnectDelayMs(), 2000);
  EXPECT_FALSE(timer->isActive());  // no retry tears a standing connection down
  handler->onScsError(6, "[PushChannel] Get sign failed!");
  QCoreApplication::processEvents();
  EXPECT_EQ(timer->interval(), 2000);
  timer->stop();
}

// --- Against the local service.

class ScsClassroom : public ::testing::Test {
 protected:
  // Short core settings keep reconnects quick: a 1 s connect timeout and retries between 20 ms and
  // 80 ms. The long-connection endpoint is installed before the server starts. The process's
  // manager then gets the cookie, a host pointing at the local server, and live id 7.
  void SetUp() override {
    NetKernel::XScsSettings settings;
    settings.connectTimeoutMs = 1000;
    settings.firstReconnectDelayMs = 20;
    settings.maxReconnectDelayMs = 80;
    NetKernel::SetScsSettings(settings);
    end_ = devservice::installLongConnection(server_);
    server_.start();
    manager_->clearCookies();
    manager_->setCookie("lumuss", kCookie);
    manager_->setAppHost(QString::fromStdString(server_.baseUrl()));
    manager_->setLiveId(7);
    for (int id : kStateIds) CNotificationCenter::instance()->addObserver(id, &states_);
    for (int id : {LUM_SCS_ID_PAGETURN, LUM_SCS_ID_SEND_CLASSOVER})
      CNotificationCenter::instance()->addObserver(id, &signals_);
    // The program's handler remembers the last msg_id for the whole process: each test numbers afresh.
    static unsigned numbered = 0;
    // The first test to run numbers its messages from 101, the next from 201, so no push repeats a
    // msg_id the shared handler last accepted.
    numbered += 100;
    msgBase_ = numbered;
  }
  void TearDown() override {
    // The process-wide connection is closed and the retry timer stopped, so neither reaches the
    // next test.
    LUMLiveNetMgr::disconnectScsServer();
    manager_->scsEventHandler()->findChild<QTimer*>("scsReconnectTimer")->stop();
    CNotificationCenter::instance()->removeObserver(&states_);
    CNotificationCenter::instance()->removeObserver(&signals_);
  }

  size_t received(const Observer& observer, int id) const {
    return static_cast<size_t>(std::count_if(observer.received.begin(), observer.received.end(),
                                             [&](const Delivery& d) { return d.id == id; }));
  }
  bool waitFor(const Observer& observer, int id, size_t count = 1) {
    return processEventsUntil([&] { return received(observer, id) >= count; });
  }
  // The test's n-th message number.
  unsigned msg(unsigned n) const { return msgBase_ + n; }
  // Pushes the test's n-th signal once the service holds an open connection for it.
  void pushWhenOpen(unsigned n, int sigNo, const std::string& data) {
    // A push made before the service holds the connection would reach no one. A result of 1 shows
    // the item went to the classroom's single connection.
    ASSERT_TRUE(processEventsUntil([&] { return end_->openConnections() == 1; }));
    ASSERT_EQ(end_->push({item(7, msg(n), sigNo, data)}), 1u);
  }

  Server server_;
  std::shared_ptr<LongConnection> end_;
  LUMLiveNetMgr* manager_ = LUMLiveNetMgr::instance();
  Observer states_;
  Observer signals_;
  unsigned msgBase_ = 0;
};

// Connecting first signs in: it posts to /im/basic/longconnsign under the manager's host with the
// lumuss cookie. It then opens the long connection, whose state and pushed signals reach observers
// on the GUI thread with ret 0.
TEST_F(ScsClassroom, SignsInConnectsAndHandsPushedSignalsToTheObserversOnTheGuiThread) {
  MessageCapture capture;
  manager_->connectToScsServer(7, 0);
  EXPECT_EQ(manager_->signUrl(), QString::fromStdString(server_.baseUrl()) + "/im/basic/longconnsign");
  EXPECT_TRUE(MessageCapture::saw("[ LUMLiveNetMgr ][ connectToScsServer ]"));
  EXPECT_TRUE(MessageCapture::saw("Connection url:  " + manager_->signUrl()));

  ASSERT_TRUE(server_.waitForRequests(devservice::kLongConnSignPath, 1, kLimit));
  const devservice::Request sign = server_.requests(devservice::kLongConnSignPath).front();
  // extra is itself a JSON text inside the body, so its quotes are escaped. It carries liveId 7
  // and role 0 from connectToScsServer's arguments.
  EXPECT_EQ(sign.body, R"({"extra":"{\"liveId\":7,\"role\":0,\"vc\":\"27_2.0.6_34\",\"versionNum\":34}",)"
                       R"("lcsversion":5,"product":"tidal","protoVersion":2})");
  EXPECT_EQ(sign.cookie("lumuss"), kCookie);
  EXPECT_EQ(devservice::checkSignRequest(sign), "");

  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_CONNECTED));
  EXPECT_EQ(states_.received.front().value, "-1");
  EXPECT_TRUE(states_.received.front().onGuiThread);
  pushWhenOpen(1, LUM_SCS_ID_PAGETURN, R"({"page":2})");
  ASSERT_TRUE(waitFor(signals_, LUM_SCS_ID_PAGETURN));
  const Delivery pageTurn = signals_.received.front();
  EXPECT_EQ(pageTurn.ret, 0);
  EXPECT_EQ(pageTurn.value, R"({"page":2})");
  EXPECT_TRUE(pageTurn.onGuiThread);

  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_QUALITY_LEVEL));
  for (const Delivery& d : states_.received) {
    if (d.id != LUM_SCS_ID_QUALITY_LEVEL) continue;
    EXPECT_EQ(d.ret, 0);
    // Quality levels arrive as the texts "1" to "4".
    EXPECT_TRUE(QStringList({"1", "2", "3", "4"}).contains(d.value)) << d.value.toStdString();
  }
  // Neither the cookie nor the token shows in a log line.
  EXPECT_FALSE(MessageCapture::saw(kCookie));
  // The token is the one the local service issued at sign-in, so it is known only after the
  // connection stands.
  EXPECT_FALSE(MessageCapture::saw(QString::fromStdString(end_->options().token)));
}

// Each reply must count as a failed sign: an error number, a success naming no endpoint, and a
// host without a port. Each round then gives the service a normal reply and triggers the retry at
// once. The round number also counts the notifications collected so far, since the observers keep
// every round's.
TEST_F(ScsClassroom, ASignThatFailedIsTriedAgainAndTheSignalsComeOnceTheServiceAnswers) {
  const Response failures[] = {
      Response::json(R"({"errNo":1,"errstr":"busy"})"),
      Response::json(R"({"errNo":0,"data":{}})"),  // a configuration that names no endpoint
      Response::json(R"({"errNo":0,"data":{"host":"127.0.0.1","token":"t"}})"),  // a host without a port
  };
  auto* timer = manager_->scsEventHandler()->findChild<QTimer*>("scsReconnectTimer");
  size_t round = 0;
  for (const Response& failure : failures) {
    SCOPED_TRACE(failure.body);
    ++round;
    end_->setSignReply(failure);
    manager_->connectToScsServer(7, 0);
    ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_GET_SIGN_FAILED, round));
    EXPECT_EQ(states_.received.back().value, "0");
    ASSERT_TRUE(processEventsUntil([&] { return timer->isActive(); }));

    end_->setSignReply(std::nullopt);
    timer->stop();
    // The scheduled delay is skipped: the timer was stopped above and the retry is called
    // directly.
    manager_->scsEventHandler()->onReconnectScsServer();  // the delay has passed
    ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_CONNECTED, round));
    // Each round adds two sign requests, the failed one and the retry, so after round n there are
    // 2n.
    EXPECT_EQ(server_.requests(devservice::kLongConnSignPath).size(), 2 * round);
    pushWhenOpen(static_cast<unsigned>(round), LUM_SCS_ID_PAGETURN, R"({"page":5})");
    ASSERT_TRUE(waitFor(signals_, LUM_SCS_ID_PAGETURN, round));
    EXPECT_EQ(signals_.received.back().value, R"({"page":5})");
    // The connection is closed and the server must see zero open before the next round connects
    // afresh.
    LUMLiveNetMgr::disconnectScsServer();
    ASSERT_TRUE(processEventsUntil([&] { return end_->openConnections() == 0; }));
  }
}

// A pushed connect-mic item reaches its observer whole. In its log line the channel keys are
// masked to four characters, while the channel name stays readable.
TEST_F(ScsClassroom, TheKeysOfAPushedConnectMicItemAreMaskedInTheLog) {
  Observer connectMic;
  CNotificationCenter::instance()->addObserver(LUM_SCS_ID_USER_CONNECTMIC, &connectMic);
  MessageCapture capture;
  manager_->connectToScsServer(7, 0);
  const std::string data =
      R"({"channelKey":"0123456789channelKEY","channelName":"room-7","subChannelKey":"0123456789subchanKEY","uid":42})";
  pushWhenOpen(1, LUM_SCS_ID_USER_CONNECTMIC, data);
  ASSERT_TRUE(waitFor(connectMic, LUM_SCS_ID_USER_CONNECTMIC));
  CNotificationCenter::instance()->removeObserver(&connectMic);
  // The item reaches the classroom whole; only its log line is masked.
  EXPECT_EQ(connectMic.received.front().value.toStdString(), data);
  ASSERT_TRUE(MessageCapture::saw("[ SCS ][ onScsData ]"));
  EXPECT_TRUE(MessageCapture::saw("room-7"));
  EXPECT_FALSE(MessageCapture::saw("0123456789channelKEY"));
  EXPECT_FALSE(MessageCapture::saw("0123456789subchanKEY"));
  EXPECT_TRUE(MessageCapture::saw("0123****"));
}

// Items as a JavaScript service writes them reach the classroom as Qt reads them: a chat text cut inside
// an emoji (a lone surrogate escape), raw control bytes in a text, a long number, an item text behind a
// byte-order mark.
TEST_F(ScsClassroom, PushedChatItemsThatOnlyStrictJsonRefusesAreDelivered) {
  Observer chat;
  CNotificationCenter::instance()->addObserver(LUM_SCS_ID_BARRAGE_MESSAGE, &chat);
  MessageCapture capture;
  manager_->connectToScsServer(7, 0);
  ASSERT_TRUE(processEventsUntil([&] { return end_->openConnections() == 1; }));
  const auto chatItem = [&](unsigned n, const std::string& data) {
    return item(7, msg(n), LUM_SCS_ID_BARRAGE_MESSAGE, data);
  };
  const std::vector<std::string> items = {
      chatItem(1, R"({"content":"hi \ud83d","uid":42})"),
      chatItem(2, "{\"content\":\"a\tb\x01" "c\"}"),
      chatItem(3, R"({"seq":123456789012345678901})"),
      "\xEF\xBB\xBF" + chatItem(4, R"({"content":"ok"})"),
  };
  ASSERT_EQ(end_->push(items), 1u);
  ASSERT_TRUE(waitFor(chat, LUM_SCS_ID_BARRAGE_MESSAGE, items.size()));
  CNotificationCenter::instance()->removeObserver(&chat);
  EXPECT_EQ(pairsOf(chat.received), (std::vector<std::pair<int, QString>>{
                                        {LUM_SCS_ID_BARRAGE_MESSAGE, R"({"content":"hi \ud83d","uid":42})"},
                                        {LUM_SCS_ID_BARRAGE_MESSAGE, R"({"content":"a\tb\u0001c"})"},
                                        {LUM_SCS_ID_BARRAGE_MESSAGE, R"({"seq":123456789012345680000})"},
                                        {LUM_SCS_ID_BARRAGE_MESSAGE, R"({"content":"ok"})"},
                                    }));
  EXPECT_FALSE(MessageCapture::saw("Error liveId"));
}

// Push frames as a JavaScript server writes them reach the classroom: one behind a byte-order mark, one
// with a lone surrogate escape beside its items, one whose item text holds such an escape itself (read
// as U+FFFD). POCO's reader alone refuses each of them, and with it every item of the frame. One whose
// keys such escapes alone tell apart stays refused, as the classroom's own reader refuses such a text.
TEST_F(ScsClassroom, PushFramesThatOnlyStrictJsonRefusesAreRead) {
  Observer chat;
  CNotificationCenter::instance()->addObserver(LUM_SCS_ID_BARRAGE_MESSAGE, &chat);
  manager_->connectToScsServer(7, 0);
  ASSERT_TRUE(processEventsUntil([&] { return end_->openConnections() == 1; }));
  // The push frame of the test's n-th chat item, with more members after "data"; "@@" in the content
  // becomes a lone surrogate escape in the frame's text of the item.
  const auto pushFrame = [&](unsigned n, const std::string& content, const std::string& members) {
    // jsonString makes the item a JSON string literal. Its "@@" is then replaced in that literal,
    // so the escape sits in the frame's text and not in the item's own JSON.
    std::string text = platform::jsonString(item(7, msg(n), LUM_SCS_ID_BARRAGE_MESSAGE, content));
    const size_t at = text.find("@@");
    if (at != std::string::npos) text.replace(at, 2, "\\ud83d");
    // The frame is a push object whose data array holds the single item text, with any extra
    // members after it.
    return R"({"type":"push","data":[)" + text + "]" + members + "}";
  };
  const std::string frames[] = {
      "\xEF\xBB\xBF" + pushFrame(1, R"({"content":"after a mark"})", ""),
      pushFrame(2, R"({"content":"beside a cut emoji"})", R"(,"note":"\ud83d")"),
      // Refused still: U+FFFD for its two cut emojis would make two of its keys one.
      pushFrame(3, R"({"content":"beside keys made one"})", R"(,"\ud83d":1,"\ud83e":2)"),
      pushFrame(4, R"({"content":"cut @@"})", ""),
  };
  for (const std::string& frame : frames) ASSERT_EQ(end_->sendFrame(frame), 1u);
  // The wait is for three items, since the third frame is refused and its item never arrives.
  ASSERT_TRUE(waitFor(chat, LUM_SCS_ID_BARRAGE_MESSAGE, 3));
  CNotificationCenter::instance()->removeObserver(&chat);
  EXPECT_EQ(pairsOf(chat.received), (std::vector<std::pair<int, QString>>{
                                        {LUM_SCS_ID_BARRAGE_MESSAGE, R"({"content":"after a mark"})"},
                                        {LUM_SCS_ID_BARRAGE_MESSAGE, R"({"content":"beside a cut emoji"})"},
                                        {LUM_SCS_ID_BARRAGE_MESSAGE, QString(R"({"content":"cut )") + QChar(0xFFFD) + "\"}"},
                                    }));
}

// The server is stopped and started again on the same port, and the network core reconnects
// without a second sign-in. The item the service sends again has the same msg_id as the one just
// accepted, so the handler drops it.
TEST_F(ScsClassroom, AConnectionLostMidLessonIsRestoredAndNoSignalArrivesTwice) {
  manager_->connectToScsServer(7, 0);
  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_CONNECTED));
  pushWhenOpen(1, LUM_SCS_ID_PAGETURN, R"({"page":1})");
  ASSERT_TRUE(waitFor(signals_, LUM_SCS_ID_PAGETURN, 1));

  const uint16_t port = server_.port();
  server_.stop();
  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_DISCONNECTED));
  server_.start(port);  // the same port, the same token
  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_CONNECTED, 2));

  pushWhenOpen(2, LUM_SCS_ID_PAGETURN, R"({"page":2})");
  ASSERT_EQ(end_->push({item(7, msg(2), LUM_SCS_ID_PAGETURN, R"({"page":2})")}), 1u);  // sent again by the service
  ASSERT_EQ(end_->push({item(7, msg(3), LUM_SCS_ID_SEND_CLASSOVER, "{}")}), 1u);
  ASSERT_TRUE(waitFor(signals_, LUM_SCS_ID_SEND_CLASSOVER));
  // Page 2 appears once even though it was pushed twice in a row, and the class-over item after it
  // still passes.
  EXPECT_EQ(pairsOf(signals_.received), (std::vector<std::pair<int, QString>>{{LUM_SCS_ID_PAGETURN, R"({"page":1})"},
                                                                              {LUM_SCS_ID_PAGETURN, R"({"page":2})"},
                                                                              {LUM_SCS_ID_SEND_CLASSOVER, "{}"}}));
  // The network core restored it: the classroom signed in once.
  EXPECT_EQ(server_.requests(devservice::kLongConnSignPath).size(), 1u);
  EXPECT_EQ(received(states_, LUM_SCS_ID_GET_SIGN_FAILED), 0u);
}

// A kick with close code 4001 ends the connection for good. It produces one disconnect, the
// connection's thread stops, and there is only one hello and one sign-in, with no retry scheduled.
TEST_F(ScsClassroom, AfterAKickNothingConnectsAgain) {
  MessageCapture capture;
  manager_->connectToScsServer(7, 0);
  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_CONNECTED));
  ASSERT_TRUE(processEventsUntil([&] { return end_->openConnections() == 1; }));
  ASSERT_EQ(end_->kick(4001, "signed in elsewhere"), 1u);
  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_DISCONNECTED));
  // The connection's thread has ended: nothing can follow.
  ASSERT_TRUE(processEventsUntil([] { return MessageCapture::saw("tidal stopped"); }));
  EXPECT_TRUE(MessageCapture::saw("signed in elsewhere"));
  EXPECT_EQ(end_->hellos().size(), 1u);
  EXPECT_EQ(server_.requests(devservice::kLongConnSignPath).size(), 1u);
  EXPECT_FALSE(manager_->scsEventHandler()->findChild<QTimer*>("scsReconnectTimer")->isActive());
}

TEST_F(ScsClassroom, AManagerClosesItsConnectionBeforeItsHandlerGoes) {
  // The process manager's connection is closed first, so the only connection left is the one this
  // new manager opens.
  LUMLiveNetMgr::disconnectScsServer();
  auto* manager = new LUMLiveNetMgr;
  manager->setAppHost(QString::fromStdString(server_.baseUrl()));
  manager->setLiveId(7);
  manager->connectToScsServer(7, 0);
  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_CONNECTED));
  ASSERT_TRUE(processEventsUntil([&] { return end_->openConnections() == 1; }));

  // Deleting the manager closes its connection before the handler goes. Afterwards a push reaches
  // no connection and ScsSendMessage returns 0.
  delete manager;
  ASSERT_TRUE(end_->waitForOpenConnections(0, kLimit));
  // Nothing is left to reach the deleted handler.
  EXPECT_EQ(end_->push({item(7, msg(1), LUM_SCS_ID_PAGETURN, "{}")}), 0u);
  EXPECT_EQ(ScsSendMessage("tidal", "anyone?"), 0u);
}

TEST_F(ScsClassroom, AManagerThatNeverHeldTheConnectionLeavesItOpen) {
  manager_->connectToScsServer(7, 0);
  ASSERT_TRUE(waitFor(states_, LUM_SCS_ID_CONNECTED));
  {
    // This manager never held the connection, so destroying it at the end of the block leaves the
    // process manager's connection open and still delivering.
    LUMLiveNetMgr other;
    other.setAppHost(QString::fromStdString(server_.baseUrl()));
    other.connectToScsServer(7, 0);  // refused: the product is the program manager's
  }
  EXPECT_EQ(end_->openConnections(), 1u);
  pushWhenOpen(1, LUM_SCS_ID_PAGETURN, "{}");
  EXPECT_TRUE(waitFor(signals_, LUM_SCS_ID_PAGETURN));
}

TEST_F(ScsClassroom, AClassroomThatEndsWithItsConnectionOpenExitsCleanly) {
  // Each order runs the exit child, which connects, waits for the connected state and one page
  // turn, prints the last id and returns 0 while the connection is still open.
  for (const char* order : {"manager-first", "core-first"}) {
    SCOPED_TRACE(order);
    // Welcomes are counted before the child starts, so the pusher waits for this child's own
    // welcome and not one from an earlier round.
    const size_t welcomed = end_->welcomes();
    std::thread pusher([&] {
      // The item is a page turn (300025), which is the id the child prints as its last
      // notification.
      if (end_->waitForWelcomes(welcomed + 1, kLimit)) end_->push({item(7, 1, LUM_SCS_ID_PAGETURN, "{}")});
    });
    const lumtest::ChildRun run =
        lumtest::runChild(lumtest::binaryDir() + "/lum_scs_exit_child", {server_.baseUrl(), order});
    pusher.join();
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("received 300025"), std::string::npos) << run.output;
    // After the child exits, the service must see its connection closed.
    EXPECT_TRUE(end_->waitForOpenConnections(0, kLimit));
  }
}

}  // namespace
