// What the widget makes of page calls, page event data and error texts, without a browser.
#include "bridgemethods.h"
#include "errortexts.h"
#include "notificationtext.h"
#include "pagecall.h"
#include "pageevent.h"
#include "xcefevent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// Stands for a program class that Bridge inherits from; its public slot fromBase must not be found
// through a Bridge, because find looks only at methods that Bridge itself declares.
class BridgeBase : public QObject {
  Q_OBJECT
 public slots:
  void fromBase(QVariantMap) {}
};

// Each member is one case for find: public slots that take a map, a list or nothing, a private
// slot, an invokable method and a signal.
class Bridge : public BridgeBase {
  Q_OBJECT
 public:
  Q_INVOKABLE void invokable() {}
 signals:
  void changed(QVariantMap);
 public slots:
  void withMap(QVariantMap) {}
  void withList(QVariantList) {}
  void plain() {}
 private slots:
  // Access does not matter: the table below expects this private slot to be found.
  void hidden(QVariantMap) {}
};

// A method is found only when its plain name and its argument type both match a slot or invokable
// declared in Bridge itself; signals, inherited methods, full signatures and names that are not
// plain identifiers all fail.
TEST(BridgeMethods, OnlyTheOwnClassesSlotsAndInvokablesOfTheRightArgument) {
  Bridge bridge;
  BridgeMethods methods;
  methods.allowAll();
  struct Case {
    const char* name;
    const char* type;
    bool found;
  };
  const Case cases[] = {
      {"withMap", "QVariantMap", true},
      {"withList", "QVariantList", true},
      {"plain", "", true},
      {"invokable", "", true},
      {"hidden", "QVariantMap", true},
      {"withMap", "", false},         // no such overload
      {"plain", "QVariantMap", false},
      {"changed", "QVariantMap", false},  // a signal
      {"fromBase", "QVariantMap", false},  // inherited from a class of the program
      {"deleteLater", "", false},       // inherited from Qt
      {"destroyed", "", false},
      {"nosuch", "", false},
      {"", "", false},
      {"withMap(QVariantMap)", "QVariantMap", false},
      {"with Map", "QVariantMap", false},
      {"1plain", "", false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(std::string(item.name) + "(" + item.type + ")");
    // An empty type asks for a method with no argument, so "withMap" with "" fails: the only
    // withMap takes a QVariantMap.
    const QMetaMethod method = methods.find(&bridge, item.name, item.type);
    EXPECT_EQ(method.isValid(), item.found);
    if (item.found) {
      // A found method's name is the bare name that was asked for, with no signature.
      EXPECT_EQ(method.name(), QByteArray(item.name));
    }
  }
  // A null object gives an invalid method instead of a lookup.
  EXPECT_FALSE(methods.find(nullptr, "plain", "").isValid());
}

// allowOnly narrows the methods to the named ones, an empty list shuts out every method, and
// allowAll opens them all again; naming deleteLater still finds nothing, because inherited methods
// never count.
TEST(BridgeMethods, ANamedListNarrowsTheMethods) {
  Bridge bridge;
  BridgeMethods methods;
  methods.allowOnly({"withMap", "deleteLater"});
  EXPECT_TRUE(methods.find(&bridge, "withMap", "QVariantMap").isValid());
  EXPECT_FALSE(methods.find(&bridge, "plain", "").isValid());
  EXPECT_FALSE(methods.find(&bridge, "deleteLater", "").isValid());  // naming it does not open Qt's methods
  methods.allowOnly({});
  EXPECT_FALSE(methods.find(&bridge, "withMap", "QVariantMap").isValid());
  methods.allowAll();
  EXPECT_TRUE(methods.find(&bridge, "plain", "").isValid());
}

// Text that is not a JSON object gives an empty object, since a failed parse gives a null
// document.
QJsonObject object(const char* text) { return QJsonDocument::fromJson(text).object(); }

// A missing "arguments" key gives an invalid QVariant, a JSON object gives its map, and any other
// value (an array, a number or null) gives an empty map.
TEST(PageCall, ArgumentsOfANotification) {
  EXPECT_FALSE(pagecall::argumentsOf(object("{\"method\":\"m\"}")).isValid());
  const QVariant map = pagecall::argumentsOf(object("{\"arguments\":{\"a\":1,\"b\":\"x\"}}"));
  ASSERT_EQ(map.type(), QVariant::Map);
  EXPECT_EQ(map.toMap().value("b").toString(), "x");
  EXPECT_EQ(map.toMap().value("a").toInt(), 1);
  for (const char* text : {"{\"arguments\":[1,2]}", "{\"arguments\":5}", "{\"arguments\":null}"}) {
    const QVariant other = pagecall::argumentsOf(object(text));
    ASSERT_EQ(other.type(), QVariant::Map) << text;
    EXPECT_TRUE(other.toMap().isEmpty()) << text;
  }
}

// callArgument copies the argument map and adds the callback under "callback"; an invalid argument
// gives a map that holds only the callback, and a list argument gives an empty map.
TEST(PageCall, CallArgumentCarriesTheCallback) {
  const QVariantMap withCallback = pagecall::callArgument(QVariant(QVariantMap{{"a", 1}}), "17");
  EXPECT_EQ(withCallback, (QVariantMap{{"a", 1}, {"callback", "17"}}));
  EXPECT_EQ(pagecall::callArgument(QVariant(), "9"), (QVariantMap{{"callback", "9"}}));
  EXPECT_TRUE(pagecall::callArgument(QVariant(QVariantList{1}), "").isEmpty());
}

// Keys "0" to "10" become a list, while names like "x" keep the map; an empty map, an invalid
// value or a list gives None. For "onStartInteration" the map is always kept, even with numbered
// keys or no keys.
TEST(PageCall, InvokeArgumentByKeys) {
  using K = pagecall::InvokeArgument;
  QVariantMap numbered;
  for (int i = 0; i <= 10; ++i) numbered.insert(QString::number(i), i);
  const K list = pagecall::invokeArgument("m", QVariant(numbered));
  ASSERT_EQ(list.kind, K::List);
  // The list follows the map's sorted string keys, so "10" comes between "1" and "2": 0, 1, 10, 2,
  // …, 9.
  EXPECT_EQ(list.list, (QVariantList{0, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9}));
  const K three = pagecall::invokeArgument("m", QVariant(QVariantMap{{"2", "c"}, {"0", "a"}, {"1", "b"}}));
  ASSERT_EQ(three.kind, K::List);
  EXPECT_EQ(three.list, (QVariantList{"a", "b", "c"}));
  // A map holding only "1" still becomes a list, but one holding only "2" stays a map (checked
  // below).
  EXPECT_EQ(pagecall::invokeArgument("m", QVariant(QVariantMap{{"1", "b"}})).kind, K::List);
  const K named = pagecall::invokeArgument("m", QVariant(QVariantMap{{"x", 1}}));
  ASSERT_EQ(named.kind, K::Map);
  EXPECT_EQ(named.map, (QVariantMap{{"x", 1}}));
  EXPECT_EQ(pagecall::invokeArgument("m", QVariant(QVariantMap{{"2", 1}})).kind, K::Map);
  EXPECT_EQ(pagecall::invokeArgument("m", QVariant(QVariantMap())).kind, K::None);
  EXPECT_EQ(pagecall::invokeArgument("m", QVariant()).kind, K::None);
  EXPECT_EQ(pagecall::invokeArgument("m", QVariant(QVariantList{1})).kind, K::None);
  const K interaction = pagecall::invokeArgument("onStartInteration", QVariant(QVariantMap{{"0", 1}}));
  ASSERT_EQ(interaction.kind, K::Map);
  EXPECT_EQ(interaction.map, (QVariantMap{{"0", 1}}));
  EXPECT_EQ(pagecall::invokeArgument("onStartInteration", QVariant(QVariantMap())).kind, K::Map);
}

// Each QVariant type maps to one page property type: bool to BOOL; int, uint and QChar to INT;
// qulonglong and double to DOUBLE; and strings to STRING.
TEST(PageEvent, ValuesBecomeThePropertiesAPageTakes) {
  using namespace XCefViewDataDefine;
  QVariantMap data;
  data.insert("b", true);
  data.insert("i", -7);
  data.insert("u", 4000000000u);
  data.insert("c", QChar('A'));
  data.insert("ull", QVariant::fromValue<qulonglong>(5000000000ull));
  data.insert("d", 2.5);
  data.insert("s", QString::fromUtf8("文字"));
  data.insert("ll", QVariant::fromValue<qlonglong>(-5));
  data.insert("list", QVariantList{1});
  data.insert("map", QVariantMap{{"a", 1}});
  data.insert("none", QVariant());
  XCefEvent event("e");
  fillPageEventProperties(event, data);
  // Eleven values go in but only seven keys come out: the qlonglong, list, map and invalid values
  // are never added, and Property reports NONE for them.
  EXPECT_EQ(event.KeyList().size(), 7u);
  EXPECT_EQ(event.Property("b").type, ARGS_TYPE_BOOL);
  EXPECT_TRUE(event.Property("b").boolValue);
  EXPECT_EQ(event.Property("i").type, ARGS_TYPE_INT);
  EXPECT_EQ(event.Property("i").intValue, -7);
  EXPECT_EQ(event.Property("u").type, ARGS_TYPE_INT);
  // 4000000000 does not fit in an int, so it is stored as its static_cast<int> value; the QChar
  // 'A' is stored as its code, 65.
  EXPECT_EQ(event.Property("u").intValue, static_cast<int>(4000000000u));
  EXPECT_EQ(event.Property("c").type, ARGS_TYPE_INT);
  EXPECT_EQ(event.Property("c").intValue, 65);
  EXPECT_EQ(event.Property("ull").type, ARGS_TYPE_DOUBLE);
  EXPECT_EQ(event.Property("ull").doubleValue, 5000000000.0);
  EXPECT_EQ(event.Property("d").doubleValue, 2.5);
  EXPECT_EQ(event.Property("s").type, ARGS_TYPE_STRING);
  EXPECT_EQ(event.Property("s").stringValue, "文字");
  for (const char* key : {"ll", "list", "map", "none"}) EXPECT_EQ(event.Property(key).type, ARGS_TYPE_NONE) << key;
}

// The load error text is "error[code]: " followed by the text, and a null text leaves nothing
// after the colon.
TEST(ErrorTexts, LoadAndScriptErrors) {
  EXPECT_EQ(loadErrorText(-105, "ERR_NAME_NOT_RESOLVED"), "error[-105]: ERR_NAME_NOT_RESOLVED");
  EXPECT_EQ(loadErrorText(-105, QString()), "error[-105]: ");
  EXPECT_EQ(loadErrorText(-1, "load time out."), "error[-1]: load time out.");
  // Texts of the page stay as they are, "%" and all.
  EXPECT_EQ(loadErrorText(-2, "50%2 %1"), "error[-2]: 50%2 %1");
  struct Case {
    QVariantMap info;
    QString text;
  };
  // The name in brackets is the last path segment of jsUrl, without its query and percent-decoded
  // once, so "a%20b%253.js" gives "a b%3.js". A non-empty jsLocalPath adds "local " in front, and
  // missing keys leave their parts empty.
  const Case cases[] = {
      {{{"jsUrl", "http://h/b/c.js?x=1"}, {"errMsg", "Uncaught Error: boom"}, {"jsLocalPath", ""}},
       "jsError[c.js]: Uncaught Error: boom"},
      {{{"jsUrl", "http://h/b/c.js?x=1"}, {"errMsg", "m"}, {"jsLocalPath", "/cache/c.js"}}, "local jsError[c.js]: m"},
      {{{"errMsg", "m"}}, "jsError[]: m"},
      {{{"jsUrl", ""}, {"errMsg", "m"}}, "jsError[]: m"},
      {{{"jsUrl", "http://h/a%20b%253.js"}, {"errMsg", "x %1"}}, "jsError[a b%3.js]: x %1"},
      {{}, "jsError[]: "},
  };
  for (const Case& item : cases) EXPECT_EQ(scriptErrorText(item.info), item.text);
}

// A null pointer, empty text, non-JSON, a top-level array or number, and a duplicate key at any
// depth all give an empty object.
TEST(NotificationText, ObjectsAndTheirValues) {
  EXPECT_TRUE(notificationObject(nullptr).isEmpty());
  for (const char* text : {"", "not json", "[1,2]", "5", "{\"a\":1,\"a\":2}", "{\"a\":{\"b\":1,\"b\":{}}}"}) {
    const std::string owned(text);
    EXPECT_TRUE(notificationObject(&owned).isEmpty()) << text;
  }
  const std::string error("{\"errorCode\":-105,\"errorText\":\"ERR_NAME_NOT_RESOLVED\",\"failedUrl\":\"http://x/\"}");
  const LoadErrorNotice notice = readLoadError(notificationObject(&error));
  EXPECT_EQ(notice.errorCode, -105);
  EXPECT_EQ(notice.errorText, "ERR_NAME_NOT_RESOLVED");
  EXPECT_EQ(notice.failedUrl, "http://x/");
  const std::string partial("{\"errorText\":5}");
  // A missing errorCode reads as 0, and an errorText that is not a string reads as empty.
  const LoadErrorNotice defaults = readLoadError(notificationObject(&partial));
  EXPECT_EQ(defaults.errorCode, 0);
  EXPECT_EQ(defaults.errorText, "");
  const std::string files("{\"mode\":\"open\",\"file_paths\":[\"/a b\",2,true]}");
  const FileDialogNotice dialog = readFileDialog(notificationObject(&files));
  EXPECT_EQ(dialog.mode, "open");
  // Each array element is turned into text, so 2 becomes "2" and true becomes "true"; a missing
  // file_paths gives an empty list.
  EXPECT_EQ(dialog.paths, (QStringList{"/a b", "2", "true"}));
  const std::string none("{}");
  EXPECT_TRUE(readFileDialog(notificationObject(&none)).paths.isEmpty());
}

}  // namespace

#include "parts_test.moc"
