// The courseware page's pieces that need no page: handwriting store, action log, toast lines, the gate
// of page calls, the volume watch, the barrage queue and the texts the page is sent.
#include "barragequeue.h"
#include "feactionlog.h"
#include "lumh5widget.h"
#include "pagecallgate.h"
#include "pageeventdata.h"
#include "toasttext.h"
#include "volumewatch.h"
#include "xglobaldata.h"
#include "xhandwritinghandler.h"

#include "platform/registry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Returns the whole file decoded as UTF-8. If the file cannot be opened it returns an empty
// string, so a missing page file reads the same as an empty one in the assertions.
QString readAll(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

// Takes the top-level object of the parsed text. Malformed text or a non-object top level gives an
// empty object. Comparing objects ignores key order and indentation, which texts compared as
// strings would not.
QJsonObject objectOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// Each page number maps to a file named by that number inside the store's folder. Writing page 3
// twice replaces its content rather than appending. Reading a page never stored gives an empty
// string, and UTF-8 text comes back unchanged.
TEST(Handwriting, PagesAreStoredReadAndClearedOneFilePerPage) {
  QTemporaryDir root;
  // The folder is two levels below the temporary dir, and neither level exists yet. The next
  // assertion shows the constructor creates the whole path.
  xHandWritingHandler store(root.filePath("hw/42"), nullptr);
  ASSERT_TRUE(QDir(store.folder()).exists());
  EXPECT_EQ(store.readPage(3), "");

  store.writePage(3, QString::fromUtf8("{\"lines\":[1,2]} 笔迹"));
  store.writePage(4, "four");
  store.writePage(3, "three again");
  // The file on disk holds only the last write, which shows the store overwrites instead of
  // appending.
  EXPECT_EQ(readAll(root.filePath("hw/42/3")), "three again");
  EXPECT_EQ(store.readPage(3), "three again");
  EXPECT_EQ(store.readPage(4), "four");

  store.writePage(5, QString::fromUtf8("笔迹"));
  EXPECT_EQ(store.readPage(5), QString::fromUtf8("笔迹"));

  store.clearPage(3);
  store.clearPage(9);  // none stored
  EXPECT_EQ(store.readPage(3), "");
  EXPECT_EQ(store.readPage(4), "four");

  // clearAll reports success and removes the folder itself, not just its page files. Later writes
  // do not recreate it.
  EXPECT_TRUE(store.clearAll());
  EXPECT_FALSE(QDir(store.folder()).exists());
  store.writePage(1, "lost");  // the folder is gone: nothing is written, nothing breaks
  EXPECT_EQ(store.readPage(1), "");
}

// A default-constructed store places its folder at "handwriting/" plus the live id string from the
// global data singleton, and the folder exists once the store is made.
TEST(Handwriting, TheLessonFolderLiesInTheHandwritingFolderUnderTheLiveId) {
  xHandWritingHandler store;
  EXPECT_TRUE(store.folder().endsWith("/handwriting/" + XGlobalData::instance()->getLiveIdString())) << store.folder().toStdString();
  EXPECT_TRUE(QDir(store.folder()).exists());
}

// The file name is the folder, then the day as zero-padded year_month_day, then a fixed suffix.
// Each write adds one line ending in '\n'. A second log for the same day appends to the same file.
// A token value inside JSON text is masked while the other keys stay readable.
TEST(FrontEndActionLog, LinesAreAppendedToTheLogOfTheDayWithSecretsMasked) {
  QTemporaryDir root;
  const QString folder = root.path() + "/";
  const QDate day(2026, 3, 4);
  EXPECT_EQ(FrontEndActionLog::fileName(folder, day), folder + "2026_03_04_feaction.log");
  {
    FrontEndActionLog log(folder, day);
    ASSERT_TRUE(log.isOpen());
    log.write("page turned to 3");
    EXPECT_EQ(readAll(folder + "2026_03_04_feaction.log"), "page turned to 3\n");  // flushed at once
    log.write(R"({"event":"login","token":"abc123secret"})");
  }
  {
    // Opening the same day again appends rather than truncates, so "third" lands after the first
    // two lines.
    FrontEndActionLog again(folder, day);
    again.write("third");
  }
  const QString text = readAll(folder + "2026_03_04_feaction.log");
  const QStringList lines = text.split('\n');
  // Each of the three lines ends in '\n', so splitting yields four parts and the last one is
  // empty.
  ASSERT_EQ(lines.size(), 4) << text.toStdString();
  EXPECT_EQ(lines[0], "page turned to 3");
  EXPECT_FALSE(lines[1].contains("abc123secret")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("\"event\":\"login\""));
  EXPECT_EQ(lines[2], "third");
}

// With a plain file standing where the folder should be, the log cannot open its file. isOpen is
// false, and later writes are dropped without error and without creating any log file.
TEST(FrontEndActionLog, AFolderThatCannotBeWrittenDropsTheLinesQuietly) {
  QTemporaryDir root;
  QFile blocker(root.filePath("logs"));  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  FrontEndActionLog log(root.filePath("logs") + "/", QDate(2026, 3, 4));
  EXPECT_FALSE(log.isOpen());
  log.write("dropped");
  EXPECT_FALSE(QFileInfo::exists(root.filePath("logs/2026_03_04_feaction.log")));
}

// Each case pairs a text length with the expected line lengths. The first line holds up to 16
// characters and every later line up to 15. For example, 47 splits as 16 + 15 + 15 + 1, giving
// four lines. Length 0 gives one empty line, because splitting an empty string yields one part.
TEST(ToastText, LongTextsBreakIntoLinesOfSixteenThenFifteen) {
  struct Case {
    int length;
    QList<int> lines;
  };
  const Case cases[] = {{0, {0}}, {16, {16}}, {17, {16, 1}}, {31, {16, 15}}, {32, {16, 15, 1}}, {40, {16, 15, 9}},
                        {47, {16, 15, 15, 1}}};
  for (const Case& c : cases) {
    QString text;
    // The letters cycle a..z, so every character is one UTF-16 unit and the length equals the
    // character count.
    for (int i = 0; i < c.length; ++i) text += QChar('a' + i % 26);
    const QString broken = breakToastText(text);
    QList<int> lengths;
    for (const QString& line : broken.split('\n')) lengths.append(line.length());
    EXPECT_EQ(lengths, c.lines) << c.length;
    // Removing the newlines gives back the original text. Breaking only inserts '\n' and never
    // drops or changes characters.
    EXPECT_EQ(QString(broken).remove('\n'), text);
  }
}

// Keeps the calls that reach it as "name" or "name:<data as JSON>".
class Bridge : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Records each slot reached, in call order. The tests join the entries with spaces to compare
  // them.
  QStringList calls;
 signals:
  // A signal rather than a slot: the gate cases expect it to be refused.
  void changed();
 public slots:
  void open() { calls << "open"; }
  void openWith(QVariantMap data) { calls << "openWith:" + QJsonDocument::fromVariant(data).toJson(QJsonDocument::Compact); }
  // Matches the name given to the gate's constructor in the tests. It shows that this name is
  // refused even though the slot has the map form.
  void generic(QVariantMap) { calls << "generic"; }
  // Takes an int, which matches neither the map form nor the no-argument form. Calls to it are
  // refused with or without data.
  void count(int) { calls << "count"; }
 private slots:
  // A private slot that the gate still allows. Access level does not matter, only that the class
  // itself declares the slot.
  void tick() { calls << "tick"; }
};

// Adds one slot of its own. The gate considers only the most derived class's slots, so the
// inherited open cannot be reached through this object.
class DerivedBridge : public Bridge {
  Q_OBJECT
 public slots:
  void extra() {}
};

// A name is allowed only when it is a slot declared by the object's own class and is not the name
// passed to the gate's constructor. Signals, QObject's inherited members, unknown names and the
// empty name are refused.
TEST(PageCallGate, OnlyTheBridgeClassOwnSlotsAreReachable) {
  const PageCallGate gate("generic");
  Bridge bridge;
  struct Case {
    const char* name;
    bool allowed;
  };
  const Case cases[] = {{"open", true},        {"openWith", true}, {"tick", true},   {"generic", false},
                        {"changed", false},    {"deleteLater", false}, {"destroyed", false},
                        {"objectNameChanged", false}, {"missing", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(gate.mayCall(bridge, c.name), c.allowed) << c.name;

  DerivedBridge derived;  // only the most derived class counts
  EXPECT_TRUE(gate.mayCall(derived, "extra"));
  EXPECT_FALSE(gate.mayCall(derived, "open"));
}

// With data only a slot taking one map is called, without data only a slot taking nothing.
TEST(PageCallGate, DataGoesToAMapSlotAndNoDataToASlotWithoutArguments) {
  // call returns true only when it actually invoked a slot. An empty map still counts as data, so
  // it reaches openWith and never open.
  const PageCallGate gate("generic");
  const QVariantMap data{{"soundId", 4}};
  // An empty optional means no data at all, which is distinct from an empty map.
  const std::optional<QVariantMap> none;
  struct Case {
    const char* name;
    std::optional<QVariantMap> data;
    bool called;
    const char* recorded;
  };
  const Case cases[] = {
      {"openWith", data, true, "openWith:{\"soundId\":4}"},
      {"openWith", QVariantMap(), true, "openWith:{}"},
      {"openWith", none, false, ""},
      {"open", data, false, ""},  // the slot takes no argument
      {"open", QVariantMap(), false, ""},
      {"open", none, true, "open"},
      {"tick", none, true, "tick"},
      {"count", data, false, ""},  // neither form
      {"count", none, false, ""},
      {"generic", data, false, ""},
      {"deleteLater", none, false, ""},
      {"changed", none, false, ""},
      {"missing", data, false, ""},
  };
  for (const Case& c : cases) {
    // A fresh bridge for each case keeps one case's recorded calls out of the next case's
    // comparison.
    Bridge bridge;
    EXPECT_EQ(gate.call(bridge, c.name, c.data), c.called) << c.name;
    // When called is false, recorded is empty: a refused call leaves nothing in the bridge.
    EXPECT_EQ(bridge.calls.join(' '), QString::fromUtf8(c.recorded)) << c.name;
  }
  DerivedBridge derived;  // the base class's slot of the same name is not reached
  EXPECT_FALSE(gate.call(derived, "open", none));
  EXPECT_TRUE(derived.calls.isEmpty());
}

// Time comes from the injected clock. While not watching, nothing passes, and the default interval
// is 1000. After restart at time 0 with interval 500, polling every 100 passes exactly at 500,
// 1000, 1500 and 2000, one value per interval.
TEST(VolumeWatch, OneValuePerIntervalWhileWatchingAndNoneAfter) {
  qint64 now = 0;
  // The lambda captures now by reference, so advancing now in the loops advances the watch's
  // clock.
  MicrophoneVolumeWatch watch([&now] { return now; });
  EXPECT_FALSE(watch.letThrough());  // not watching
  EXPECT_EQ(watch.interval(), 1000);

  watch.setWatching(true);
  watch.setInterval(500);
  watch.restart();
  QList<qint64> passed;
  for (now = 100; now <= 2000; now += 100)
    if (watch.letThrough()) passed.append(now);
  EXPECT_EQ(passed, (QList<qint64>{500, 1000, 1500, 2000}));

  watch.setWatching(false);
  // Turning watching off stops values at once, even though more full intervals elapse.
  for (now = 2100; now <= 4000; now += 100) EXPECT_FALSE(watch.letThrough());
}

// The first add starts the timer with a 1000 ms interval. takeBatch returns every queued message
// in one JSON object under data, each with isSelf 2. A take with nothing queued returns an empty
// array and stops the timer, so an idle queue stops ticking until the next add restarts it.
TEST(BarrageQueue, ABurstGoesOutInOneBatchThenAnEmptyOneThenTheTimerStops) {
  BarrageQueue queue;
  EXPECT_FALSE(queue.timer()->isActive());
  EXPECT_EQ(queue.timer()->interval(), 1000);
  queue.add("a");
  EXPECT_TRUE(queue.timer()->isActive());
  queue.add("b");
  EXPECT_EQ(queue.takeBatch(), R"({"data":[{"isSelf":2,"message":"a"},{"isSelf":2,"message":"b"}]})");
  // After a non-empty batch the timer keeps running, so exactly one more take happens before it
  // stops.
  EXPECT_TRUE(queue.timer()->isActive());
  EXPECT_EQ(queue.takeBatch(), R"({"data":[]})");
  EXPECT_FALSE(queue.timer()->isActive());

  queue.add(QString::fromUtf8("\"引号\""));
  EXPECT_TRUE(queue.timer()->isActive());
  // Quotes inside the message are escaped in the JSON text, while the non-ASCII characters stay
  // unescaped.
  EXPECT_EQ(queue.takeBatch(), QString::fromUtf8(R"({"data":[{"isSelf":2,"message":"\"引号\""}]})"));
}

// commandDataText returns data only when the text is a JSON object whose data member is a string.
// All of these give an empty string: an object value, a missing key, non-JSON text, empty text, a
// duplicated data key, and an array.
TEST(PageEventData, FixedTextsAndCommandData) {
  EXPECT_EQ(coursewarepage::platformFactsText(), R"({"os":"windows","platformType":2,"vc":34})");
  struct Case {
    const char* json;
    const char* data;
  };
  const Case cases[] = {{R"({"data":"go"})", "go"},
                        {R"({"data":{"x":1}})", ""},
                        {R"({"other":"go"})", ""},
                        {"not json", ""},
                        {"", ""},
                        {R"({"data":"a","data":"b"})", ""},
                        {R"(["data"])", ""}};
  for (const Case& c : cases) EXPECT_EQ(coursewarepage::commandDataText(c.json), c.data) << c.json;
  EXPECT_EQ(objectOf(coursewarepage::barrageStateText(true)), QJsonObject({{"isShowTime", true}}));
  // This text is indented JSON rather than compact, so the check looks for the indented line
  // instead of comparing the whole text.
  EXPECT_TRUE(coursewarepage::barrageStateText(false).contains("\n    \"isShowTime\": false"));
  EXPECT_EQ(objectOf(coursewarepage::speechResultText({1, "hello"})), QJsonObject({{"data", "hello"}, {"state", 1}}));
  EXPECT_EQ(objectOf(coursewarepage::nativeSynchText("x")), QJsonObject({{"data", "x"}}));
  EXPECT_EQ(coursewarepage::nativeCall("h", "d"), (QVariantMap{{"handler", "h"}, {"data", "d"}}));
}

// Only students of the group whose id equals curGroupId are listed, with pos becoming position,
// onlineStatus becoming state and studentUid becoming uid. Before any group list is loaded, and
// when curGroupId matches no group, the list is empty.
TEST(PageEventData, StudentStateListsTheStudentsOfTheCurrentGroupOnly) {
  XGlobalData store;
  store.iniLiveRoomData(R"({"liveInfo":{"liveId":5,"curGroupId":3}})");
  EXPECT_EQ(coursewarepage::studentStateText(store), R"({"studentList":[]})");
  store.initGroupList(QJsonDocument::fromJson(R"([
      {"groupId":3,"groupstudentsList":[{"studentUid":7,"pos":2,"onlineStatus":1},{"studentUid":8,"pos":0,"onlineStatus":0}]},
      {"groupId":4,"groupstudentsList":[{"studentUid":9,"pos":1,"onlineStatus":1}]}])").array());
  EXPECT_EQ(coursewarepage::studentStateText(store),
            R"({"studentList":[{"position":2,"state":1,"uid":7},{"position":0,"state":0,"uid":8}]})");
  store.setCurGroupId(6);
  EXPECT_EQ(coursewarepage::studentStateText(store), R"({"studentList":[]})");
}

// The userInfo, liveInfo and pathInfo entries are JSON texts. problemPath is the template path
// unless the registry key holds url, in which case url wins. localTemplatePath is the template
// path cut at "/web-mobile". localSourcePath is the question path's parent folder with a trailing
// slash.
TEST(PageEventData, NecessarySettingsTakeTheProblemPathFromTheRegistryWhenSet) {
  QTemporaryDir root;
  QDir().mkpath(root.filePath("tpl/web-mobile/x"));
  QDir().mkpath(root.filePath("q/questions"));
  XGlobalData store;
  // The user id is 2^53+1, which a double cannot hold exactly. The case therefore checks only that
  // userId comes out as a JSON number, not its value.
  store.iniLiveRoomData(QString(R"({"liveInfo":{"liveId":77,"courseId":12,"curGroupId":3},
      "curUserInfo":{"userUid":9007199254740993,"userName":"Li"},
      "fe":{"templatePath":"%1","questionPath":"%2","pptPath":"ppt/","classPetUrl":"pet.html"}})")
                            .arg(root.filePath("tpl/web-mobile/x"), root.filePath("q/questions")));
  // url is removed first so the case starts from the template-path fallback whatever an earlier
  // run left behind. sync pushes the change before the settings are read.
  const auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
  key->remove("url");
  key->sync();

  QVariantMap settings = coursewarepage::necessarySettings(store, "http://host");
  EXPECT_EQ(settings.value("petPath"), "pet.html");
  const QJsonObject userInfo = objectOf(settings.value("userInfo").toString());
  // groupId and role come out as strings even though groupId was stored as a number.
  EXPECT_EQ(userInfo.value("groupId"), "3");
  EXPECT_EQ(userInfo.value("role"), "2");
  EXPECT_EQ(userInfo.value("userName"), "Li");
  EXPECT_TRUE(userInfo.value("userId").isDouble());
  // liveId becomes the string "77" while courseId stays the number 12. The platform facts from
  // platformFactsText are merged in.
  EXPECT_EQ(objectOf(settings.value("liveInfo").toString()),
            QJsonObject({{"liveId", "77"}, {"courseId", 12}, {"os", "windows"}, {"platformType", 2}, {"vc", 34}}));
  EXPECT_TRUE(settings.value("liveInfo").toString().contains("\n    \"courseId\": 12"));  // indented
  QJsonObject pathInfo = objectOf(settings.value("pathInfo").toString());
  EXPECT_EQ(pathInfo.value("coursePath"), "ppt/");
  EXPECT_EQ(pathInfo.value("host"), "http://host");
  EXPECT_EQ(pathInfo.value("problemPath"), root.filePath("tpl/web-mobile/x"));
  EXPECT_EQ(pathInfo.value("localSourcePath"), root.filePath("q") + "/");
  EXPECT_EQ(pathInfo.value("localTemplatePath"), root.filePath("tpl"));  // "/web-mobile" cut

  key->setValue("url", "http://problems/");
  key->sync();
  settings = coursewarepage::necessarySettings(store, "http://host");
  pathInfo = objectOf(settings.value("pathInfo").toString());
  EXPECT_EQ(pathInfo.value("problemPath"), "http://problems/");
  // Removed again so later runs see no url.
  key->remove("url");
}

// Empty texts and non-JSON texts are skipped. Each kept object's userId goes into userIds at the
// same index as its object. A userId given as a decimal string is read as a 64-bit integer, so
// 2^60+1 keeps every digit beyond double precision.
TEST(PageEventData, StageEntriesSkipEmptyAndNonJsonTexts) {
  const auto entries = coursewarepage::readStageEntries({R"({"userId":5,"pos":1})", "", "no json", R"({"userId":"1152921504606846977"})"});
  ASSERT_EQ(entries.objects.size(), 2);
  EXPECT_EQ(entries.objects[0].toJsonObject(), QJsonObject({{"userId", 5}, {"pos", 1}}));
  EXPECT_EQ(entries.userIds, (QList<qint64>{5, 1152921504606846977LL}));
}

// The bus carries them as JSON numbers, which Qt 5 keeps as doubles: exact up to 2^53.
TEST(PageEventData, BeanListReadsUidsAsUnsignedAndPassesThemAsNumbers) {
  // The first uid is 2^53-1 given as a string, the largest integer a double holds exactly, so it
  // comes back exact. The count given as the string "3" comes out as the number 3.
  const QVariantList list{QVariantMap{{"uid", QString("9007199254740991")}, {"count", 2}},
                          QVariantMap{{"uid", 8}, {"count", "3"}}};
  const QJsonArray beans = coursewarepage::beanList(list);
  ASSERT_EQ(beans.size(), 2);
  EXPECT_EQ(beans[0].toObject().value("uid").toVariant().toLongLong(), 9007199254740991LL);
  EXPECT_EQ(beans[0].toObject().value("count").toInt(), 2);
  EXPECT_EQ(beans[1].toObject().value("count").toInt(), 3);
}

TEST(PageEventData, UsageEventContentOverridesTheIdsThePageGives) {
  // appId is replaced by a fixed value, and courseID, liveID and uid come from the arguments,
  // overriding the page's uid "1". name is dropped, and other fields such as button pass through.
  // The uid above 2^53 keeps every digit because it is formatted from an unsigned integer.
  const auto content = coursewarepage::usageEventContent(
      {{"name", "click"}, {"appId", "p"}, {"uid", "1"}, {"button", "next"}}, 12, "77", 1152921504606846977ULL);
  const std::map<std::string, std::string> expected{{"appId", "aulavo"}, {"courseID", "12"}, {"liveID", "77"},
                                                    {"uid", "1152921504606846977"}, {"button", "next"}};
  EXPECT_EQ(content, expected);
}

// Returns no value unless the list has exactly four elements: three or five give nothing. Four
// become errorNo, data, tokenId and voiceType. resultTime comes from the argument, and the course,
// product and unit ids come from the live info, with the unit id stored as chapterId.
TEST(PageEventData, RecordStopNeedsExactlyFourElements) {
  XLiveInfo live;
  live.courseId = 1;
  live.productId = 2;
  live.unitId = 3;
  EXPECT_FALSE(coursewarepage::recordStopData({0, "d", "t"}, 10, live));
  EXPECT_FALSE(coursewarepage::recordStopData({0, "d", "t", 1, 5}, 10, live));
  const auto data = coursewarepage::recordStopData({4, "d", "t", 1}, 10, live);
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, (QVariantMap{{"errorNo", 4}, {"data", "d"}, {"tokenId", "t"}, {"voiceType", 1}, {"resultTime", 10},
                                {"courseId", 1}, {"productId", 2}, {"chapterId", 3}}));
  EXPECT_EQ(objectOf(coursewarepage::examPageText(QJsonObject(), 2)),
            QJsonObject({{"examData", QJsonObject()}, {"position", 2}}));
}

TEST(PageAddress, AnUnpackedFolderOpensItsIndexPageAndAddressesStayAsWritten) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("m1/lesson"));
  const QString folder = root.filePath("m1/lesson") + "/";
  const struct {
    QString page;
    QUrl expected;
  } cases[] = {
      {folder, QUrl::fromLocalFile(root.filePath("m1/lesson/index.html"))},
      {root.filePath("m1/lesson"), QUrl::fromLocalFile(root.filePath("m1/lesson/index.html"))},
      {root.filePath("m1/lesson/page.html"), QUrl::fromLocalFile(root.filePath("m1/lesson/page.html"))},
      {"http://127.0.0.1:8080/coursewarepage/index.html?x=1", QUrl("http://127.0.0.1:8080/coursewarepage/index.html?x=1")},
      {"file:///srv/lesson/index.html", QUrl("file:///srv/lesson/index.html")},
  };
  for (const auto& c : cases) EXPECT_EQ(LumH5Widget::pageAddress(c.page), c.expected) << c.page.toStdString();
}

}  // namespace

#include "pagepieces_test.moc"
