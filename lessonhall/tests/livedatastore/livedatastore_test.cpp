// The live-room data store: group refreshes and the current user, seats, shelter and connect-mic state,
// the question file, the data folder's parts and the per-lesson registry values.
#include "platform/registry.h"
#include "liveroomconstants.h"
#include "xglobaldata.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// This is the registry key that the store's per-lesson values and the video profile are written
// under. LessonRegistry clears the whole key after each of its tests.
const char kProgramKey[] = "HKEY_CURRENT_USER\\Software\\Lumora\\dtclass";

// QJsonDocument::array returns an empty array for unparsable text or a non-array top level, so a
// mistyped literal here shows up as an empty refresh.
QJsonArray jsonArray(const char* text) { return QJsonDocument::fromJson(text).array(); }

// A store whose current user (uid 7, with an avatar) came from a launch document.
class Store : public ::testing::Test {
 protected:
  // Each test starts with live id 123, smallStreamId 12, current user 7 with avatar "a.png" and
  // hash 77, and channel keys "ck" and "sk", all loaded through the launch document.
  void SetUp() override {
    store_.iniLiveRoomData(
        R"({"liveInfo":{"liveId":123,"smallStreamId":12},"curUserInfo":{"userUid":7,"curUserAvatar":"a.png","uidHashCode":77,"userName":"me"},
            "sdk":{"channelKey":"ck","subChannelKey":"sk"}})");
  }

  XGlobalData store_;
};

// A group refresh rebuilds the current user from the entry with its uid: name, seat, statuses and
// beans all come from the group. Only the avatar from the launch document survives, and
// uidHashCode is taken from the group side, not from the launch.
TEST_F(Store, AGroupRefreshRefreshesTheCurrentUserButKeepsItsAvatar) {
  store_.initGroupList(jsonArray(R"([{"groupId":5,"smallStreamId":50,"groupName":"g","totalNum":"2","onlineNum":1,
      "groupstudentsList":[{"studentUid":7,"studentName":"Seven","pos":2,"onlineStatus":1,"cameraStatus":0,"micStatus":1,"studentBean":3},
                           {"studentUid":"8","studentName":"","studentPhone":"138","studentBean":"12"}]}])"));

  const XUserInfo me = store_.getCurUserInfo();
  EXPECT_EQ(me.userName, "Seven");
  EXPECT_EQ(me.pos, 2);
  EXPECT_EQ(me.onlineStatus, 1);
  EXPECT_EQ(me.cameraStatus, 0);
  EXPECT_EQ(me.micStatus, 1);
  EXPECT_EQ(me.beanNum, 3);
  EXPECT_EQ(me.avatar, "a.png");
  EXPECT_EQ(me.uidHashCode, 0);  // the previous group record's, and there was none

  const QList<XGroupInfo> groups = store_.getGroupList();
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].groupId, 5u);
  EXPECT_EQ(groups[0].smallStreamId, 50);
  // totalNum arrives as the text "2" and is read as 2, while the bean count "12" for student 8 is
  // read as 0: each key has its own conversion.
  EXPECT_EQ(groups[0].totalNum, 2u);
  ASSERT_EQ(groups[0].students.size(), 2);
  EXPECT_EQ(groups[0].students[1].uid, 8u);           // a numeric text counts for the uid
  EXPECT_EQ(groups[0].students[1].userName, "138");  // the phone stands in for an empty name
  EXPECT_EQ(groups[0].students[1].beanNum, 0);       // but not for the beans
  // getGroupSmallStreamId looks the group up by groupId, and an unknown group (6) gives 0.
  EXPECT_EQ(store_.getGroupSmallStreamId(5), 50);
  EXPECT_EQ(store_.getGroupSmallStreamId(6), 0);

  // An empty refresh keeps the groups; a later one starts from what the previous one knew.
  store_.initGroupList(QJsonArray());
  EXPECT_EQ(store_.getGroupList().size(), 1);
  store_.setUserShelter(8, true);
  store_.initGroupList(jsonArray(R"([{"groupId":5,"groupstudentsList":[{"studentUid":8}]}])"));
  EXPECT_TRUE(store_.findGroupStudent(5, 8).shelter);
  // The name comes from the new entry, which has neither a name nor a phone, so of the fields
  // shown only the shelter carried over from the earlier record.
  EXPECT_EQ(store_.findGroupStudent(5, 8).userName, "");
  // An unknown student in a known group, or any student in an unknown group, gives a default
  // record whose uid is 0.
  EXPECT_EQ(store_.findGroupStudent(5, 9).uid, 0u);
  EXPECT_EQ(store_.findGroupStudent(6, 8).uid, 0u);
}

TEST_F(Store, StudentsAddedByTheMediaLayerAndTheirStates) {
  store_.initGroupList(jsonArray(R"([{"groupId":5,"groupstudentsList":[]},{"groupId":6,"groupstudentsList":[]}])"));
  XUserInfo peer;
  peer.uid = 9;
  peer.onlineStatus = 1;
  store_.updateGroupStudent(5, peer);
  store_.updateGroupStudent(5, peer);
  // updateGroupStudent appends to the group with the matching id even when the uid is already
  // listed, and does nothing for an id no group has (99).
  store_.updateGroupStudent(99, peer);
  ASSERT_EQ(store_.getGroupList()[0].students.size(), 2);  // listed twice, nothing replaced
  EXPECT_TRUE(store_.getGroupList()[1].students.isEmpty());

  // One change per group, at the first record that differs.
  store_.setUserState(9, 3);
  EXPECT_EQ(store_.getGroupList()[0].students[0].onlineStatus, 3);
  EXPECT_EQ(store_.getGroupList()[0].students[1].onlineStatus, 1);
  // The first copy already holds 3, so the same call now finds the second copy as the first record
  // that differs. A state therefore takes one call per duplicate to reach every copy.
  store_.setUserState(9, 3);
  EXPECT_EQ(store_.getGroupList()[0].students[1].onlineStatus, 3);

  // An unknown uid reads as sheltered, while a listed student who was never sheltered reads false.
  EXPECT_TRUE(store_.getUserShelter(1234));  // nobody
  EXPECT_FALSE(store_.getUserShelter(9));
  store_.setUserShelter(9, true);
  EXPECT_TRUE(store_.getGroupList()[0].students[1].shelter);

  XUserInfo me;
  me.uid = 7;
  me.userName = "again";
  // Updating a student whose uid is the current user's also refreshes the current user. The avatar
  // stays "a.png" even though the update carries an empty one.
  store_.updateGroupStudent(6, me);
  EXPECT_EQ(store_.getCurUserInfo().userName, "again");
  EXPECT_EQ(store_.getCurUserInfo().avatar, "a.png");
}

// Only indexes 0 to 5 name a seat. 6 and -1 give empty text, as does any index in a store that was
// never loaded.
TEST_F(Store, SeatNames) {
  const struct {
    int index;
    QString name;
  } cases[] = {{0, "金星"}, {5, "月亮"}, {6, ""}, {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(store_.getGroupName(c.index), c.name) << c.index;

  XGlobalData seven;
  seven.iniLiveRoomData(R"({"groupInfo":{"starConf":["a","b","c","d","e","f","g"]}})");
  EXPECT_EQ(seven.getGroupName(5), "f");
  EXPECT_EQ(seven.getGroupName(6), "");  // stored, but no seat has it

  XGlobalData empty;
  EXPECT_EQ(empty.getGroupName(0), "");
}

TEST_F(Store, ConnectMicState) {
  // The id -1 does not overwrite 40: setConnectMicState keeps the previous connectMicId for it.
  store_.setConnectMicState(1, 40);
  store_.setConnectMicState(1, -1);
  EXPECT_EQ(store_.getConnectMicInfo().connectMicId, 40);

  XUserInfo peer;
  peer.uid = 9;
  peer.avatar = "peer.png";
  peer.pos = 3;
  store_.setConnectMicUser(peer, 5);
  EXPECT_EQ(store_.getConnectMicInfo().peer.avatar, "");  // the avatar is never assigned
  EXPECT_EQ(store_.getConnectMicInfo().peerGroupId, 5);
  EXPECT_FALSE(store_.getUserShelter(9));
  store_.setUserShelter(9, true);
  EXPECT_TRUE(store_.getUserShelter(9));  // the peer answers first

  // The arguments are the channel key, the channel name and the sub key, in that order. The keys
  // go into the media sdk record and the name into the connect-mic record.
  store_.setConnectMicChannel("k", "7", "s");
  EXPECT_EQ(store_.getMediaSdkInfo().channelKey, "k");
  EXPECT_EQ(store_.getMediaSdkInfo().subChannelKey, "s");
  EXPECT_EQ(store_.getConnectMicInfo().channelName, "7");

  // A reset sets the type to 0 and the peer's statuses to fixed values. It keeps the connect-mic
  // id, the keys and peerGroupId, and the channel name reads "12", matching the smallStreamId
  // loaded in SetUp.
  store_.resetConnectMicInfo();
  const XConnectMicInfo& info = store_.getConnectMicInfo();
  EXPECT_EQ(info.connectMicType, 0);
  EXPECT_EQ(info.connectMicId, 40);
  EXPECT_EQ(info.channelName, "12");
  EXPECT_EQ(info.channelKey, "k");
  EXPECT_EQ(info.subChannelKey, "s");
  EXPECT_EQ(info.peer.onlineStatus, 2);
  EXPECT_EQ(info.peer.pos, -1);
  EXPECT_EQ(info.peer.cameraStatus, 1);
  EXPECT_EQ(info.peer.micStatus, 0);
  EXPECT_EQ(info.peerGroupId, 5);

  // A record built by its constructor has different peer values (online 1, seat 0, mic 1), so a
  // reset is not the same as building a new one.
  const XConnectMicInfo fresh;
  EXPECT_EQ(fresh.peer.onlineStatus, 1);
  EXPECT_EQ(fresh.peer.pos, 0);
  EXPECT_EQ(fresh.peer.micStatus, 1);
}

// The question file is a JSON object whose "data" array is searched for an object with a numeric
// examId. An element that is not an object, or an examId given as text ("3"), does not match. The
// lookup for -1 returns an empty object even though an item with examId -1 is present. A missing
// file or a cut one also returns an empty object.
TEST(QuestionFile, FindsTheItemByItsNumber) {
  QTemporaryDir folder;
  const QString path = folder.filePath("questions.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"data":[5,{"examId":"3"},{"examId":3,"q":"three"},{"examId":-1,"q":"minus"}]})");
  file.close();

  XGlobalData store;
  store.iniLiveRoomData(QString(R"({"fe":{"questionPath":"%1"}})").arg(path));
  EXPECT_EQ(store.getQuestionByExamId(3).value("q").toString(), "three");
  EXPECT_TRUE(store.getQuestionByExamId(-1).isEmpty());
  EXPECT_TRUE(store.getQuestionByExamId(4).isEmpty());

  // getFeConfig returns a reference, and questionPath is read again on every lookup, so assigning
  // it here sends the next call to another file.
  store.getFeConfig().questionPath = folder.filePath("missing.json");
  EXPECT_TRUE(store.getQuestionByExamId(3).isEmpty());
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write("{\"data\":");
  file.close();
  store.getFeConfig().questionPath = path;
  EXPECT_TRUE(store.getQuestionByExamId(3).isEmpty());
}

// An editor may save the file with a byte-order mark and a raw tab in a text; Qt's reader takes both.
TEST(QuestionFile, ASavedByteOrderMarkStillGivesTheQuestion) {
  QTemporaryDir folder;
  const QString path = folder.filePath("questions.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The first three bytes are the UTF-8 byte-order mark, and the \t inside the JSON text is a raw
  // tab character, not an escape.
  file.write("\xEF\xBB\xBF{\"data\":[{\"examId\":3,\"q\":\"three\tbears\"}]}");
  file.close();

  XGlobalData store;
  store.iniLiveRoomData(QString(R"({"fe":{"questionPath":"%1"}})").arg(path));
  EXPECT_EQ(store.getQuestionByExamId(3).value("q").toString(), "three\tbears");
}

// Every path is appDataPath with a fixed tail appended. The expected texts pin each separator
// exactly, including fileResource, which has no trailing slash, and the two cache paths, which add
// a leading slash to a base that already ends in one.
TEST(DataFolder, PartsOfTheSharedFolder) {
  const QString base = XGlobalData::appDataPath();
  EXPECT_TRUE(base.endsWith("DTClass/"));
  const struct {
    QString path;
    QString expected;
  } cases[] = {
      {XGlobalData::configFilePath(), base + "config.ini"},
      {XGlobalData::tempPath(), base + "temp/"},
      {XGlobalData::crashPath(), base + "crash/"},
      {XGlobalData::fileResourcePath(), base + "fileResource"},
      {XGlobalData::handwritingPath(), base + "handwriting/"},
      {XGlobalData::logsPath(), base + "logs/"},
      {XGlobalData::cefCachePath(), base + "/CefCache/LessonHall"},
      {XGlobalData::lobbyCefCachePath(), base + "/CefCache/LessonLobby"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, c.expected);
  EXPECT_FALSE(QDir(XGlobalData::tempPath()).exists());  // texts only
}

TEST(ProgramConstants, TitlesEndpointAndTheTwoEmptyTexts) {
  EXPECT_STREQ(liveroom::kLauncherWindowTitle, "LessonLobby");
  EXPECT_STREQ(liveroom::kClassroomTitle, "LessonHall");
  const std::string endpoint = liveroom::kSpeechEvaluationEndpoint;
  EXPECT_EQ(endpoint.rfind("wss://", 0), 0u) << endpoint;
  EXPECT_GT(endpoint.size(), std::string("wss://").size());
  EXPECT_TRUE(liveroom::speechText.empty());
  EXPECT_TRUE(liveroom::rtcApplicationId.empty());
}

class LessonRegistry : public ::testing::Test {
 protected:
  // The whole key is cleared, so per-lesson values and the video profile written by one test never
  // reach the next.
  void TearDown() override { platform::openRegistryKey(kProgramKey)->clear(); }
};

// Pages are stored as "curPage" followed by the live id, for example curPage123. A missing value,
// a stored value below 1 or a non-number all read as page 1. With live id 0, setCurPage writes
// nothing and getCurPage always reads 1.
TEST_F(LessonRegistry, PagesAreKeptPerLesson) {
  XGlobalData lesson;
  lesson.iniLiveRoomData(R"({"liveInfo":{"liveId":123}})");
  EXPECT_EQ(lesson.getCurPage(), 1);
  lesson.setCurPage(4);
  EXPECT_EQ(platform::openRegistryKey(kProgramKey)->value("curPage123").toInt(), 4);
  EXPECT_EQ(lesson.getCurPage(), 4);

  const struct {
    const char* stored;
    int page;
  } cases[] = {{"-3", 1}, {"0", 1}, {"9", 9}, {"x", 1}};
  for (const auto& c : cases) {
    platform::openRegistryKey(kProgramKey)->setValue("curPage123", c.stored);
    EXPECT_EQ(lesson.getCurPage(), c.page) << c.stored;
  }

  XGlobalData noLesson;
  noLesson.iniLiveRoomData(R"({"apphost":"h"})");  // live id 0
  noLesson.setCurPage(7);
  EXPECT_EQ(noLesson.getCurPage(), 1);
  EXPECT_FALSE(platform::openRegistryKey(kProgramKey)->contains("curPage0"));
}

TEST_F(LessonRegistry, ClearingForgetsOnlyThisLesson) {
  auto key = platform::openRegistryKey(kProgramKey);
  for (const char* name : {"curPage123", "curMsgId123", "curPage124", "curMsgId124"}) key->setValue(name, 5);
  // The values are synced before the store touches the key, so clearPageRecord sees all four.
  key->sync();

  XGlobalData lesson;
  lesson.iniLiveRoomData(R"({"liveInfo":{"liveId":123}})");
  lesson.clearPageRecord();
  // The key is opened again so that the checks read what clearPageRecord left, not this handle's
  // earlier view.
  key = platform::openRegistryKey(kProgramKey);
  EXPECT_FALSE(key->contains("curPage123"));
  EXPECT_FALSE(key->contains("curMsgId123"));
  EXPECT_TRUE(key->contains("curPage124"));
  EXPECT_TRUE(key->contains("curMsgId124"));
}

// The video profile reads 40 when the value is missing, 0 or not a number. Any other number, such
// as 12, is returned as stored.
TEST_F(LessonRegistry, VideoProfileReadsFortyWhenAbsent) {
  EXPECT_EQ(XGlobalData::getVideoProfile(), 40);
  const struct {
    const char* stored;
    int profile;
  } cases[] = {{"12", 12}, {"0", 40}, {"x", 40}};
  for (const auto& c : cases) {
    platform::openRegistryKey(kProgramKey)->setValue("videoProfile", c.stored);
    EXPECT_EQ(XGlobalData::getVideoProfile(), c.profile) << c.stored;
  }
  // The value lives in the program's INI file, where the launcher and tools find it.
  QSettings file(QSettings::IniFormat, QSettings::UserScope, "Lumora", "dtclass");
  EXPECT_EQ(file.value("videoProfile").toString(), "x");
}

}  // namespace
