// The launch document reader: a full document fills every record; empty, unreadable and cut documents
// change nothing; each key's conversion; the manager gets host, live id and cookie; secrets stay out of
// the log.
#include "lumlivenetmgr.h"
#include "lummessageadapter.h"
#include "messagecapture.h"
#include "xglobaldata.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using lumtest::MessageCapture;

namespace {

// A document as the launcher writes it, with every key the classroom reads.
const char kFullDocument[] = R"({
  "apphost": "https://api.example.test",
  "lumuss": "lumuss-cookie-0123456789abcdef",
  "isDebug": 1,
  "isUploadPic": 1,
  "ssoundIsOnline": true,
  "ssoundServerAPI": "wss://ssound.example.test",
  "liveInfo": {"liveId": 123, "unitName": "Unit 3", "allTime": 2700, "beginTime": 1700000000, "diffTime": -5,
               "timeStamp": 1700000000123, "smallStreamId": 12, "courseId": 31, "productId": 32, "unitId": 33,
               "cMRTime": 15, "noticeTimeInterval": 30, "curGroupId": 5},
  "sdk": {"sdkType": 2, "appId": "app-0001", "token": "rtc-token-0123456789abcdef", "channelKey": "channel-key-0123456789",
          "subChannelKey": "sub-channel-key-0123456789", "duplexMode": 0},
  "curUserInfo": {"userUid": 1001, "curUserAvatar": "https://img.example.test/me.png", "uidHashCode": 4242, "userName": "Mia"},
  "teacherInfo": {"teacherName": "Ms Li", "teacherUid": 9000000001},
  "courseWare": {"path": "/cache/courseware/abc", "url": "https://cw.example.test/abc"},
  "videoList": [{"name": "v1"}, {"name": "v2"}],
  "audio": [{"name": "a1"}],
  "device": {"AudioId": "spk-1", "AudioValue": 80, "MicrophoneId": "mic-1", "MicrophoneValue": 60,
             "CaremaName": "Front camera", "CaremaId": "@device:pnp:cam-1"},
  "roomConfig": {"pushtype": 1, "voiceType": 1},
  "fe": {"boardUrl": "board", "speakStage": "stage", "classPetUrl": "pet", "iframePath": "iframe",
         "templatePath": "template", "questionPath": "question", "pptPath": "ppt"},
  "backPlay": {"recordPushUrl": "rtmp://rec.example.test", "recordPushName": "rec-1"},
  "groupInfo": {"starConf": ["s1", "s2", "s3", "s4", "s5", "s6"]},
  "ui": {"exerciseBoard": {"show": true}},
  "skin": "blue", "faceSdk": 1, "version": "2.0.6", "versionCode": 34, "crashUploadUrl": "https://crash.example.test"
})";

// The manager is the program's one instance: each test starts it from nothing.
class LaunchDocument : public ::testing::Test {
 protected:
  // The manager is one object for the whole process, so each test first puts its host, live id and
  // cookies into a known state. The host "untouched" and the live id -1 are values that no case
  // writes, so a later check can tell whether iniLiveRoomData reached the manager at all. An empty
  // or zero value could not show that, because a successful load can write one.
  void SetUp() override {
    manager_->clearCookies();
    manager_->setAppHost("untouched");
    manager_->setLiveId(-1);
  }

  // This is the same instance that iniLiveRoomData writes the host, live id and lumuss cookie
  // into. The fixture only points at it and never deletes it.
  LUMLiveNetMgr* manager_ = LUMLiveNetMgr::instance();
};

// One full document must fill every record of the store and also the three values the manager
// holds. The checks below follow the document's objects in turn: flags, sdk, curUserInfo,
// teacherInfo, liveInfo with courseWare and the lists, device, roomConfig, fe, the speech
// settings, backPlay, groupInfo and ui.
TEST_F(LaunchDocument, AFullDocumentFillsEveryRecord) {
  XGlobalData store;
  store.iniLiveRoomData(kFullDocument);

  EXPECT_EQ(manager_->getAppHost(), "https://api.example.test");
  EXPECT_EQ(manager_->liveId(), 123);
  EXPECT_EQ(manager_->getCookies().value("lumuss"), "lumuss-cookie-0123456789abcdef");
  // The cookie also reaches the message adapter's request cookies, so requests sent through the
  // adapter carry it as well as those sent by the manager.
  EXPECT_EQ(manager_->messageAdapter()->requestCookies().at("lumuss"), "lumuss-cookie-0123456789abcdef");

  EXPECT_EQ(store.getIsDebug(), 1);
  EXPECT_EQ(store.getIsUploadPic(), 1);

  const XMediaSdkInfo sdk = store.getMediaSdkInfo();
  EXPECT_EQ(sdk.sdkType, 2);
  EXPECT_EQ(sdk.appId, "app-0001");
  EXPECT_EQ(sdk.token, "rtc-token-0123456789abcdef");
  EXPECT_EQ(sdk.channelKey, "channel-key-0123456789");
  EXPECT_EQ(sdk.subChannelKey, "sub-channel-key-0123456789");
  EXPECT_FALSE(sdk.duplexMode);

  const XUserInfo me = store.getCurUserInfo();
  EXPECT_EQ(me.uid, 1001u);
  EXPECT_EQ(me.avatar, "https://img.example.test/me.png");
  EXPECT_EQ(me.uidHashCode, 4242);
  EXPECT_EQ(me.userName, "Mia");

  EXPECT_EQ(store.getTeacherInfo().teacherName, "Ms Li");
  // A teacherUid of 9000000001 does not fit in 32 bits. The field must keep all 64 bits, and the
  // LL suffix keeps the expected value from being narrowed.
  EXPECT_EQ(store.getTeacherInfo().teacherUid, 9000000001LL);

  const XLiveInfo live = store.getLiveInfo();
  EXPECT_EQ(live.liveId, 123);
  EXPECT_EQ(store.getLiveIdString(), "123");
  EXPECT_EQ(live.unitName, "Unit 3");
  EXPECT_EQ(live.allTime, 2700);
  EXPECT_EQ(live.beginTime, 1700000000);
  EXPECT_EQ(live.diffTime, -5);
  // A timeStamp of 1700000000123 likewise needs a 64-bit field to come back exact.
  EXPECT_EQ(live.timeStamp, 1700000000123LL);
  EXPECT_EQ(live.smallStreamId, 12);
  EXPECT_EQ(live.courseId, 31);
  EXPECT_EQ(live.productId, 32);
  EXPECT_EQ(live.unitId, 33);
  EXPECT_EQ(live.cMRTime, 15);
  EXPECT_EQ(live.noticeTimeInterval, 30);
  EXPECT_EQ(live.curGroupId, 5);
  EXPECT_EQ(store.getCurGroupId(), 5);
  EXPECT_EQ(live.courseWarePath, "/cache/courseware/abc");
  EXPECT_EQ(store.getCourseWarePath(), "/cache/courseware/abc");
  EXPECT_EQ(live.courseWareUrl, "https://cw.example.test/abc");
  // ASSERT rather than EXPECT, so the test stops before it indexes [1] on a shorter list.
  ASSERT_EQ(live.videoList.size(), 2);
  EXPECT_EQ(live.videoList[1].toObject().value("name").toString(), "v2");
  ASSERT_EQ(live.audio.size(), 1);

  EXPECT_EQ(store.getAudioId(), "spk-1");
  EXPECT_EQ(store.getAudioValue(), 80);
  EXPECT_EQ(store.getMicrophoneId(), "mic-1");
  EXPECT_EQ(store.getMicrophoneValue(), 60);
  EXPECT_EQ(store.getCaremaName(), "Front camera");
  // The document gives "@device:pnp:cam-1" and the store keeps only "cam-1", after the lower-case
  // prefix is cut away.
  EXPECT_EQ(store.getCaremaId(), "cam-1");

  // pushtype is a flag read from roomConfig.pushtype, and the value 1 turns it on.
  EXPECT_TRUE(store.pushtype);
  EXPECT_EQ(store.voiceType, 1);

  const XFeConfig& fe = store.getFeConfig();
  EXPECT_EQ(fe.boardUrl, "board");
  EXPECT_EQ(fe.speakStage, "stage");
  EXPECT_EQ(fe.classPetUrl, "pet");
  EXPECT_EQ(fe.iframePath, "iframe");
  EXPECT_EQ(fe.templatePath, "template");
  EXPECT_EQ(fe.questionPath, "question");
  EXPECT_EQ(fe.pptPath, "ppt");

  EXPECT_TRUE(store.getSsoundConfig().ssoundIsOnline);
  EXPECT_EQ(store.getSsoundConfig().ssoundServerAPI, "wss://ssound.example.test");
  EXPECT_EQ(store.getRecordPushUrl(), "rtmp://rec.example.test");
  EXPECT_EQ(store.getRecordPushName(), "rec-1");
  // starConf holds six names, and indexes 0 and 5 are the first and the last seat.
  EXPECT_EQ(store.getGroupName(0), "s1");
  EXPECT_EQ(store.getGroupName(5), "s6");
  // getExerciseBoard returns the object under ui.exerciseBoard whole, so its members are read as
  // JSON values.
  EXPECT_TRUE(store.getExerciseBoard().value("show").toBool());
}

// Every value a store holds, to compare a store with a fresh one.
QJsonObject everything(XGlobalData& store) {
  // Every readable field is gathered into one JSON object, so that two stores compare with a
  // single EXPECT_EQ and a failure prints both in full. The uid, teacherUid and timeStamp go in as
  // text, so they compare exactly whatever their size.
  const XMediaSdkInfo sdk = store.getMediaSdkInfo();
  const XUserInfo me = store.getCurUserInfo();
  const XLiveInfo live = store.getLiveInfo();
  // getFeConfig returns a reference, which is kept here to avoid a copy.
  const XFeConfig& fe = store.getFeConfig();
  QJsonObject all{
      {"sdk", QJsonArray{sdk.sdkType, sdk.appId, sdk.token, sdk.channelKey, sdk.subChannelKey, sdk.duplexMode}},
      {"me", QJsonArray{QString::number(me.uid), me.uidHashCode, me.userName, me.avatar}},
      {"teacher", QJsonArray{store.getTeacherInfo().teacherName, QString::number(store.getTeacherInfo().teacherUid)}},
      {"live", QJsonArray{live.liveId, live.curGroupId, live.smallStreamId, live.unitName, live.beginTime, live.allTime,
                          live.diffTime, live.courseWarePath, live.courseWareUrl, live.videoList, live.audio,
                          QString::number(live.timeStamp), live.courseId, live.productId, live.unitId,
                          live.noticeTimeInterval, live.cMRTime}},
      {"device", QJsonArray{store.getAudioId(), store.getAudioValue(), store.getMicrophoneId(),
                            store.getMicrophoneValue(), store.getCaremaName(), store.getCaremaId()}},
      {"fe", QJsonArray{fe.boardUrl, fe.classPetUrl, fe.iframePath, fe.templatePath, fe.pptPath, fe.questionPath,
                        fe.speakStage}},
      {"flags", QJsonArray{store.getIsDebug(), store.getIsUploadPic(), store.pushtype, store.voiceType,
                           store.getSsoundConfig().ssoundIsOnline, store.getSsoundConfig().ssoundServerAPI}},
      {"backPlay", QJsonArray{store.getRecordPushUrl(), store.getRecordPushName()}},
      {"stars", QJsonArray{store.getGroupName(0), store.getGroupName(5)}},
      {"ui", store.getExerciseBoard()},
  };
  return all;
}

// Every case is a text that iniLiveRoomData must refuse as a whole: a non-object top level, an
// empty or unparsable text, an empty object, or a document cut short. Each one must leave a new
// store equal to one that never loaded anything, log "initLiveRoomData is error!", and leave the
// manager's values as SetUp wrote them.
TEST_F(LaunchDocument, EmptyUnreadableOrCutDocumentsChangeNothing) {
  QString full = kFullDocument;
  // Both cut cases come from kFullDocument. left(size / 2) stops in the middle of the document,
  // and left(size - 1) drops only the closing brace, so even the shortest possible cut must fail
  // to parse.
  const QString cases[] = {"[]", "", "{}", "null", "not json", "[{\"apphost\":\"h\"}]", full.left(full.size() / 2),
                           full.left(full.size() - 1)};
  XGlobalData fresh;
  for (const QString& text : cases) {
    MessageCapture capture;
    XGlobalData store;
    store.iniLiveRoomData(text);
    // The comparison is against a store that was built but never loaded, so any field a refused
    // document moved, including a default, shows in the diff.
    EXPECT_EQ(everything(store), everything(fresh)) << text.toStdString();
    EXPECT_TRUE(MessageCapture::saw("initLiveRoomData is error!")) << text.toStdString();
    // No case in this loop loads successfully, so the manager still holds the values SetUp gave it
    // in every round.
    EXPECT_EQ(manager_->getAppHost(), "untouched") << text.toStdString();
    EXPECT_EQ(manager_->liveId(), -1);
    EXPECT_TRUE(manager_->getCookies().isEmpty());
  }
  // These are a new store's defaults, and every refused document leaves them as they are. The next
  // test shows that a document which loads sets these same fields differently.
  const XMediaSdkInfo sdk = fresh.getMediaSdkInfo();
  EXPECT_EQ(sdk.sdkType, 1);
  EXPECT_EQ(sdk.appId, "0b17c3e82a5f40d9be6c7a13f28d5e90");
  EXPECT_TRUE(sdk.duplexMode);
  EXPECT_EQ(fresh.getLiveInfo().liveId, 5318);
  EXPECT_EQ(fresh.getLiveInfo().noticeTimeInterval, 10);
}

// A document that parses and names only apphost does not keep the defaults. Each record it does
// not name is rewritten: sdkType 0, an empty appId, duplexMode off, live id 0 in both the store
// and the manager, and an empty lumuss cookie.
TEST_F(LaunchDocument, ADocumentWithOneKeyOverwritesTheRest) {
  XGlobalData store;
  store.iniLiveRoomData(R"({"apphost":"https://h.example.test"})");
  EXPECT_EQ(manager_->getAppHost(), "https://h.example.test");
  EXPECT_EQ(manager_->liveId(), 0);
  // With the fallback "absent", the empty text shows that the lumuss key is written with nothing
  // in it, not left out of the cookies.
  EXPECT_EQ(manager_->getCookies().value("lumuss", "absent"), "");
  EXPECT_EQ(store.getLiveInfo().liveId, 0);
  EXPECT_EQ(store.getMediaSdkInfo().sdkType, 0);
  EXPECT_EQ(store.getMediaSdkInfo().appId, "");
  EXPECT_FALSE(store.getMediaSdkInfo().duplexMode);
  // noticeTimeInterval still reads 10 when the key is missing, unlike the default 5318 live id,
  // which becomes 0.
  EXPECT_EQ(store.getLiveInfo().noticeTimeInterval, 10);
  // With no starConf in the document, the six seat names come from a built-in list. A store that
  // was never loaded has no names at all (see the SeatNames test).
  EXPECT_EQ(store.getGroupName(0), "金星");
  EXPECT_EQ(store.getGroupName(5), "月亮");
  // isDebug is 0 here only because the store is new. GuardedKeysKeepTheirValueWhenAbsent shows
  // that an absent isDebug keeps whatever an earlier document set.
  EXPECT_EQ(store.getIsDebug(), 0);
}

// Each case loads one small document into a new store and reads a single field back as text. The
// expected values record how each key converts the JSON types it may meet.
TEST_F(LaunchDocument, EachKeyIsReadItsOwnWay) {
  struct Case {
    const char* document;
    std::function<QString(XGlobalData&)> read;
    QString expected;
  };
  auto live = [](XGlobalData& s) { return s.getLiveInfo(); };
  auto sdk = [](XGlobalData& s) { return s.getMediaSdkInfo(); };
  // liveId accepts numeric text ("123"), rounds 12.5 to 13, and reads 1 for true. It gives 0 both
  // for 1e20, which is out of range, and for "1.5", text that is not an integer. smallStreamId
  // accepts neither text nor 3e9. sdkType rounds 2.6 to 3, while uidHashCode reads 2.6 as 0.
  // ssoundIsOnline needs a real bool, so 1 reads as false. duplexMode needs a number, so 2 reads
  // as on and true reads as off.
  const Case cases[] = {
      {R"({"liveInfo":{"liveId":"123"}})", [&](XGlobalData& s) { return QString::number(live(s).liveId); }, "123"},
      {R"({"liveInfo":{"liveId":12.5}})", [&](XGlobalData& s) { return QString::number(live(s).liveId); }, "13"},
      {R"({"liveInfo":{"liveId":1e20}})", [&](XGlobalData& s) { return QString::number(live(s).liveId); }, "0"},
      {R"({"liveInfo":{"liveId":"1.5"}})", [&](XGlobalData& s) { return QString::number(live(s).liveId); }, "0"},
      {R"({"liveInfo":{"liveId":true}})", [&](XGlobalData& s) { return QString::number(live(s).liveId); }, "1"},
      {R"({"liveInfo":{"smallStreamId":"12"}})", [&](XGlobalData& s) { return QString::number(live(s).smallStreamId); }, "0"},
      {R"({"liveInfo":{"smallStreamId":3e9}})", [&](XGlobalData& s) { return QString::number(live(s).smallStreamId); }, "0"},
      {R"({"sdk":{"sdkType":2.6}})", [&](XGlobalData& s) { return QString::number(sdk(s).sdkType); }, "3"},
      {R"({"curUserInfo":{"uidHashCode":2.6}})", [](XGlobalData& s) { return QString::number(s.getCurUserInfo().uidHashCode); }, "0"},
      {R"({"ssoundIsOnline":true})", [](XGlobalData& s) { return QString::number(s.getSsoundConfig().ssoundIsOnline); }, "1"},
      {R"({"ssoundIsOnline":1})", [](XGlobalData& s) { return QString::number(s.getSsoundConfig().ssoundIsOnline); }, "0"},
      {R"({"sdk":{"duplexMode":2}})", [&](XGlobalData& s) { return QString::number(sdk(s).duplexMode); }, "1"},
      {R"({"sdk":{"duplexMode":true}})", [&](XGlobalData& s) { return QString::number(sdk(s).duplexMode); }, "0"},
      {R"({"sdk":{"appId":12}})", [&](XGlobalData& s) { return sdk(s).appId; }, "12"},
      {R"({"sdk":{"appId":1.5}})", [&](XGlobalData& s) { return sdk(s).appId; }, "1.5"},
      {R"({"sdk":{"appId":false}})", [&](XGlobalData& s) { return sdk(s).appId; }, "false"},
      {R"({"sdk":{"appId":{"a":1}}})", [&](XGlobalData& s) { return sdk(s).appId; }, ""},
      {R"({"liveInfo":{"noticeTimeInterval":0}})", [&](XGlobalData& s) { return QString::number(live(s).noticeTimeInterval); }, "10"},
      {R"({"liveInfo":{"noticeTimeInterval":30}})", [&](XGlobalData& s) { return QString::number(live(s).noticeTimeInterval); }, "30"},
      {R"({"device":{"CaremaId":"@device:pnp:cam1"}})", [](XGlobalData& s) { return s.getCaremaId(); }, "cam1"},
      {R"({"device":{"CaremaId":"@DEVICE:PNP:cam1"}})", [](XGlobalData& s) { return s.getCaremaId(); }, "@DEVICE:PNP:cam1"},
      {R"({"curUserInfo":{"userUid":"77"}})", [](XGlobalData& s) { return QString::number(s.getCurUserInfo().uid); }, "77"},
      {R"({"curUserInfo":{"userUid":-1}})", [](XGlobalData& s) { return QString::number(s.getCurUserInfo().uid); }, "0"},
      {R"({"curUserInfo":{"userName":5}})", [](XGlobalData& s) { return s.getCurUserInfo().userName; }, ""},
      {R"({"teacherInfo":{"teacherUid":"9000000001"}})", [](XGlobalData& s) { return QString::number(s.getTeacherInfo().teacherUid); }, "9000000001"},
      {R"({"isDebug":"1"})", [](XGlobalData& s) { return QString::number(s.getIsDebug()); }, "0"},
      {R"({"groupInfo":{"starConf":["a","b","c","d","e"]}})", [](XGlobalData& s) { return s.getGroupName(0); }, "金星"},
      {R"({"groupInfo":{"starConf":["a","b","c","d","e","f","g"]}})", [](XGlobalData& s) { return s.getGroupName(0); }, "a"},
      {R"({"videoList":[{"a":1},5]})", [&](XGlobalData& s) {
         // Compact output shows the list element by element: the object is kept and the number 5
         // has become an empty object.
         return QString::fromUtf8(QJsonDocument(live(s).videoList).toJson(QJsonDocument::Compact)); }, R"([{"a":1},{}])"},
      {R"({"videoList":{"a":1}})", [&](XGlobalData& s) { return QString::number(live(s).videoList.size()); }, "0"},
  };
  // Further rules the cases pin down. appId turns numbers and bools into their text (12, 1.5,
  // false) and an object into empty text. A noticeTimeInterval of 0 falls back to 10. The CaremaId
  // prefix is cut only in lower case. userUid accepts text, while -1 reads as 0. A numeric
  // userName and an isDebug of "1" read as empty and 0. starConf replaces the built-in names only
  // with six or more entries. A videoList that is an object gives an empty list.
  for (const Case& c : cases) {
    XGlobalData store;
    store.iniLiveRoomData(c.document);
    EXPECT_EQ(c.read(store), c.expected) << c.document;
  }
}

// roomConfig keys are matched when they contain "pushtype" or "voiceType", not only when they are
// equal to them. Values convert from numbers or numeric text, and pushtype is on only for 1. When
// a key is absent, pushtype stays on and voiceType stays 0, which is also the result when
// roomConfig is an array. A key that contains both names, such as "pushtypevoiceType", sets both
// fields.
TEST_F(LaunchDocument, RoomConfigKeysMatchByContainment) {
  const struct {
    const char* document;
    bool pushtype;
    int voiceType;
  } cases[] = {
      {R"({"roomConfig":{"voiceType":1,"pushtype":0}})", false, 1},
      {R"({"roomConfig":{"voiceType":"1"}})", true, 1},
      {R"({"roomConfig":{"pushtype":"1"}})", true, 0},
      {R"({"roomConfig":{"pushtype":2}})", false, 0},
      // In key order "apushtype" < "pushtype" < "voiceType" < "xvoiceType": the last match wins.
      {R"({"roomConfig":{"pushtype":0,"apushtype":1,"xvoiceType":3,"voiceType":2}})", false, 3},
      {R"({"roomConfig":{"pushtypevoiceType":1}})", true, 1},
      {R"({"roomConfig":[1]})", true, 0},
  };
  for (const auto& c : cases) {
    XGlobalData store;
    store.iniLiveRoomData(c.document);
    EXPECT_EQ(store.pushtype, c.pushtype) << c.document;
    EXPECT_EQ(store.voiceType, c.voiceType) << c.document;
  }
}

// isDebug and curGroupId are written only when present. The second load, which names neither,
// keeps 1 and 4 from the first, unlike the keys ADocumentWithOneKeyOverwritesTheRest shows being
// reset.
TEST_F(LaunchDocument, GuardedKeysKeepTheirValueWhenAbsent) {
  XGlobalData store;
  store.iniLiveRoomData(R"({"isDebug":1,"liveInfo":{"curGroupId":4}})");
  store.iniLiveRoomData(R"({"apphost":"h"})");
  EXPECT_EQ(store.getIsDebug(), 1);
  EXPECT_EQ(store.getCurGroupId(), 4);
}

// The loaded document is logged on a line tagged "[ Main ][ iniLiveRoomData ]". The cookie, token
// and channel keys appear only as their first four characters followed by four stars, while other
// values such as the teacher's name stay whole.
TEST_F(LaunchDocument, TheLogShowsTheDocumentWithItsSecretsMasked) {
  MessageCapture capture;
  XGlobalData store;
  store.iniLiveRoomData(kFullDocument);
  const QStringList lines = MessageCapture::messages();
  QString logged;
  for (const QString& line : lines) {
    // The loop keeps the last line that contains "Msg: ", which is taken to be the logged
    // document.
    if (line.contains("Msg: ")) logged = line;
  }
  ASSERT_FALSE(logged.isEmpty());
  EXPECT_TRUE(logged.contains("[ Main ][ iniLiveRoomData ]"));
  EXPECT_TRUE(logged.contains("Ms Li"));  // the rest stays readable
  for (const char* secret : {"lumuss-cookie-0123456789abcdef", "rtc-token-0123456789abcdef", "channel-key-0123456789",
                             "sub-channel-key-0123456789"}) {
    EXPECT_FALSE(logged.contains(secret)) << secret;
  }
  // "lumuss-cookie-…" becomes "lumu****": four characters kept and the rest replaced by four
  // stars, whatever the length of the secret.
  EXPECT_TRUE(logged.contains("\"lumuss\": \"lumu****\""));
  EXPECT_EQ(store.getMediaSdkInfo().token, "rtc-token-0123456789abcdef");  // masked in the log only
}

}  // namespace
