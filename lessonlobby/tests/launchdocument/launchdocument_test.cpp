// The launch document as the launcher writes it: Qt's indented form, the courseware walk and its page
// paths, the keys that read other keys or fall back, the one-level file search, the masked log line, and
// the contract with the classroom's reader of the same document.
#include "comfunction.h"
#include "device/lumlivestreamsettings.h"
#include "lumlivenetmgr.h"
#include "messagecapture.h"
#include "xglobaldata.h"
#include "xstreamdata.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 32-character values used as the md5 field of courseware items; the expected paths use them as
// folder names under the courseware root.
const QString kM1 = "11111111111111111111111111111111";
const QString kM5 = "55555555555555555555555555555555";
// A playing address with a non-ASCII path and reserved characters in its query, so the
// percent-encoding below is exercised.
const QString kPlaying = "https://cdn.example.test/play/课件?a=1&b=x:y";
// Every byte of the playing URL except letters, digits, "-", ".", "_" and "~" as %XX of its UTF-8.
const QString kPlayingEncoded =
    "https%3A%2F%2Fcdn.example.test%2Fplay%2F%E8%AF%BE%E4%BB%B6%3Fa%3D1%26b%3Dx%3Ay";

// Base64 of the UTF-8 bytes, the form in which courseware addresses arrive in the answer.
QString base64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// Builds one courseware entry. url is base64 of an address ending in name and md5, and playingUrl
// is added only when a playing address is given.
QJsonObject item(int fileType, const QString& name, const QString& md5, const QString& playing = QString()) {
  QJsonObject entry{{"fileType", fileType}, {"name", name}, {"url", base64("https://cw.example.test/" + name + md5)},
                    {"onlineUrl", ""}, {"md5", md5}};
  if (!playing.isEmpty()) entry["playingUrl"] = base64(playing);
  return entry;
}

// Makes the parent folders and a one-byte file, so the file search has something to find.
void writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
}

class LaunchDocument : public ::testing::Test {
 protected:
  // The store and the network manager are singletons, so ids, user details and cookies are reset
  // before every test.
  void SetUp() override {
    store_->setIds(1001, 88);
    store_->setStudentPhone("13800000000");
    store_->setNickName("小明");
    store_->setAvatar("https://img.example.test/a.png");
    LUMLiveNetMgr::instance()->clearCookies();
    // The expected page paths below are all built from this root.
    root_ = store_->coursewareRoot();
  }

  // The document for an answer, parsed back.
  QJsonObject write(const QJsonObject& answer) {
    // getRoomArgs builds the launch document from the answer given to setLiveInfo and from the
    // store's own values.
    store_->setLiveInfo(QString::fromUtf8(QJsonDocument(answer).toJson()));
    return QJsonDocument::fromJson(store_->getRoomArgs().toUtf8()).object();
  }
  QJsonObject writeCourseware(const QJsonArray& courseWare) {
    return write(QJsonObject{{"downAddress", QJsonObject{{"courseWare", courseWare}}}});
  }

  xStreamData* store_ = xStreamData::instance();
  QString root_;
};

TEST_F(LaunchDocument, ExampleOfAPlayingItemAndARoomItemInEitherOrder) {
  const QString expectedPath = root_ + kM1 + "/lesson/";
  const QString expectedPpt = root_ + kM5 + "/room/" + "classroom.html?userRole=3&coursewareUrl=" + kPlayingEncoded +
                              "&localCoursewareUrl=file:///" + expectedPath + "&lessonId=6";
  const QJsonArray orders[] = {{item(1, "lesson.zip", kM1, kPlaying), item(5, "room.zip", kM5)},
                               {item(5, "room.zip", kM5), item(1, "lesson.zip", kM1, kPlaying)}};
  // Both orders must give the same document, so neither item depends on the other coming first.
  for (const QJsonArray& order : orders) {
    const QJsonObject document = writeCourseware(order);
    // The document's url is the decoded playingUrl, not the download url.
    EXPECT_EQ(document.value("courseWare").toObject(),
              (QJsonObject{{"path", expectedPath}, {"type", 1}, {"url", kPlaying}}));
    EXPECT_EQ(document.value("fe").toObject().value("pptPath").toString(), expectedPpt);
  }
}

TEST_F(LaunchDocument, IsQtsIndentedForm) {
  const QJsonObject answer{{"downAddress", QJsonObject{{"courseWare", QJsonArray{item(2, "q", kM1)}}}},
                           {"unitName", "第一单元"}};
  store_->setLiveInfo(QString::fromUtf8(QJsonDocument(answer).toJson()));
  const QString text = store_->getRoomArgs();
  const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
  ASSERT_TRUE(parsed.isObject());
  // The text must equal Qt's own indented form of what it parses to: keys in Qt's order, starting
  // with apphost, four-space indent, and a final newline.
  EXPECT_EQ(text, QString::fromUtf8(parsed.toJson(QJsonDocument::Indented)));
  EXPECT_TRUE(text.startsWith("{\n    \"apphost\": "));
  EXPECT_TRUE(text.endsWith("}\n"));
  // Non-ASCII values are written as characters, not as escapes.
  EXPECT_TRUE(text.contains(QString::fromUtf8("\"unitName\": \"第一单元\"")));
}

TEST_F(LaunchDocument, FixedAndCopiedKeys) {
  const QJsonObject answer{
      {"roomConfig", QJsonObject{{"voiceType", 1}}}, {"starConf", QJsonArray{"a", "b"}},
      {"downAddress", QJsonObject{{"video", QJsonArray{QJsonObject{{"v", 1}}}}}},
      {"teacherName", "Ms Li"}, {"teacherUid", 9000000001.0}, {"uidPair", QJsonObject{{"hashCode", 4242}}},
      {"backPlay", QJsonObject{{"recordPushName", "rec"}, {"recordPushUrl", "rtmp://r"}, {"other", 1}}},
      {"faceSdkMode", 2}, {"isUploadPic", 1}, {"courseId", 31}, {"cMRTime", "15"}, {"allTime", 2700},
      {"routerCon", QJsonObject{{"win", QJsonObject{{"board", "/board"}, {"speakStage", "/stage"}, {"classPet", "/pet"}}}}}};
  const QJsonObject document = write(answer);
  EXPECT_EQ(document.value("roomConfig").toObject(), (QJsonObject{{"voiceType", 1}}));
  // groupInfo pairs two values not taken from the answer with the answer's starConf.
  EXPECT_EQ(document.value("groupInfo").toObject(),
            (QJsonObject{{"groupCount", 15}, {"peersNumber", 6}, {"starConf", QJsonArray{"a", "b"}}}));
  // videoList is copied from downAddress.video.
  EXPECT_EQ(document.value("videoList").toArray(), (QJsonArray{QJsonObject{{"v", 1}}}));
  // A uid beyond the 32-bit range must keep all its digits.
  EXPECT_EQ(document.value("teacherInfo").toObject().value("teacherUid").toVariant().toLongLong(), 9000000001LL);
  // User details come from the store, except uidHashCode, which comes from the answer's
  // uidPair.hashCode.
  EXPECT_EQ(document.value("curUserInfo").toObject(),
            (QJsonObject{{"userUid", 1001}, {"userPhone", "13800000000"}, {"curUserAvatar", "https://img.example.test/a.png"},
                         {"userName", QString::fromUtf8("小明")}, {"uidHashCode", 4242}}));
  // Only the two record keys of backPlay are kept; "other" is dropped.
  EXPECT_EQ(document.value("backPlay").toObject(), (QJsonObject{{"recordPushName", "rec"}, {"recordPushUrl", "rtmp://r"}}));
  // faceSdk takes faceSdkMode from the answer, with isOpen written as 1.
  EXPECT_EQ(document.value("faceSdk").toObject(), (QJsonObject{{"isOpen", 1}, {"faceSdkMode", 2}}));
  EXPECT_EQ(document.value("ssoundIsOnline"), QJsonValue(true));
  // The version string and code come from the launcher, not the answer; the crash address carries
  // the user's phone and the same version.
  EXPECT_EQ(document.value("version").toString(), "27_2.0.6_34");
  EXPECT_EQ(document.value("versionCode").toInt(), 34);
  EXPECT_EQ(document.value("isUploadPic").toInt(), 1);
  EXPECT_EQ(document.value("apphost").toString(), store_->apphost());
  EXPECT_TRUE(document.value("crashUploadUrl").toString().endsWith(
      "/voip/errorreport?type=DTClass&uid=13800000000&version=27_2.0.6_34"));
  EXPECT_EQ(document.value("skin").toObject().value("currentSkin").toString(), "young");

  const QJsonObject live = document.value("liveInfo").toObject();
  EXPECT_EQ(live.value("liveId").toInt(), 88);
  EXPECT_EQ(live.value("courseId").toInt(), 31);
  EXPECT_EQ(store_->courseId(), 31);
  // cMRTime arrives as the text "15" and is written as the number 15.
  EXPECT_EQ(live.value("cMRTime").toInt(), 15);
  EXPECT_EQ(live.value("allTime").toInt(), 2700);
  EXPECT_GT(live.value("timeStamp").toDouble(), 1.6e9);

  const QJsonArray toolbar = document.value("ui").toObject().value("toolbar").toArray();
  // Ten toolbar entries, from btnSelect, shown, to btnBean.
  ASSERT_EQ(toolbar.size(), 10);
  EXPECT_EQ(toolbar.first().toObject(), (QJsonObject{{"objectName", "btnSelect"}, {"isHidden", false}}));
  EXPECT_EQ(toolbar.last().toObject().value("objectName").toString(), "btnBean");

  const QJsonObject fe = document.value("fe").toObject();
  // Each address is apphost plus the matching routerCon.win path: board and speakStage get
  // liveId=88, classPet gets role=0.
  EXPECT_EQ(fe, (QJsonObject{{"boardUrl", store_->apphost() + "/board?liveId=88"},
                             {"speakStage", store_->apphost() + "/stage?liveId=88"},
                             {"classPetUrl", store_->apphost() + "/pet?role=0"}}));
  // With no courseware in the answer, courseWare is an empty object.
  EXPECT_EQ(document.value("courseWare").toObject(), QJsonObject());
}

TEST_F(LaunchDocument, AppIdAndToken) {
  struct Case {
    const char* appId;
    const char* appIdOut;
    const char* tokenOut;
  };
  const Case cases[] = {{"2.4.0.5:the-id", "the-id", "tok"},
                        {"2.4.0.5:", "2.4.0.5:", "sign"},
                        {"2.4.0.6:the-id", "2.4.0.6:the-id", "sign"},
                        {"plain", "plain", "sign"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appId);
    const QJsonObject sdk = write(QJsonObject{{"appId", c.appId}, {"token", "tok"}, {"appSign", "sign"}, {"sdkMode", 2},
                                              {"channelKey", "ck"}, {"subChannelKey", "sck"}})
                                .value("sdk")
                                .toObject();
    // sdkType is taken from sdkMode, and duplexMode is always 1 here.
    EXPECT_EQ(sdk, (QJsonObject{{"appId", c.appIdOut}, {"token", c.tokenOut}, {"sdkType", 2}, {"duplexMode", 1},
                                {"channelKey", "ck"}, {"subChannelKey", "sck"}}));
  }
}

TEST_F(LaunchDocument, KeysThatReadOtherKeysOrFallBack) {
  // liveInfo.curGroupId reads the answer's curGroupNum; a curGroupId key in the answer is ignored
  // and gives 0.
  EXPECT_EQ(write({{"curGroupNum", 3}}).value("liveInfo").toObject().value("curGroupId").toInt(), 3);
  EXPECT_EQ(write({{"curGroupId", 3}}).value("liveInfo").toObject().value("curGroupId").toInt(), 0);

  // isDebug is written only when the answer has it, turned from "1" into the number 1.
  EXPECT_FALSE(write({}).contains("isDebug"));
  EXPECT_EQ(write({{"isDebug", "1"}}).value("isDebug"), QJsonValue(1));

  EXPECT_EQ(write({{"ssoundServerAPI", ""}}).value("ssoundServerAPI"), QJsonValue(""));
  EXPECT_EQ(write({{"ssoundServerAPI", "wss://s.test"}}).value("ssoundServerAPI"), QJsonValue("wss://s.test"));
  EXPECT_TRUE(write({}).value("ssoundServerAPI").toString().startsWith("wss://"));

  // Live information that is no JSON object: every value reads as missing, the document is still written.
  store_->setLiveInfo("not json");
  // Parsed here directly because the answer is not JSON and write() would encode a real object.
  const QJsonObject document = QJsonDocument::fromJson(store_->getRoomArgs().toUtf8()).object();
  // liveId comes from the store's ids, so it survives a broken answer.
  EXPECT_EQ(document.value("liveInfo").toObject().value("liveId").toInt(), 88);
  EXPECT_EQ(document.value("courseWare").toObject(), QJsonObject());
}

TEST_F(LaunchDocument, PagePathsOfTheCoursewareWalk) {
  const QString question = root_ + kM1 + "/q/";
  // Templates and iframes are found under the application data folder, not under the courseware
  // root.
  const QString templ = ComFunction::appDataDir() + "FEResource/static/" + kM1 + "/t/";
  const QString frame = ComFunction::appDataDir() + "FEResource/iframe/" + kM1 + "/f/";
  const QString ppt = root_ + kM5 + "/p/";
  // Files are placed directly in a folder or one level down; the search looks no deeper.
  writeFile(question + "config.json");
  writeFile(templ + "inner/index.html");
  writeFile(ppt + "index.html");
  QJsonObject fe = writeCourseware({item(2, "q", kM1), item(3, "t.zip", kM1), item(4, "f", kM1), item(1, "p", kM5)})
                       .value("fe")
                       .toObject();
  EXPECT_EQ(fe.value("questionPath").toString(), question + "config.json");
  EXPECT_EQ(fe.value("templatePath").toString(), templ + "inner/index.html");
  // With no page found, only the "?role=0" suffix is written.
  EXPECT_EQ(fe.value("iframePath").toString(), "?role=0");  // nothing found
  // Here the type 1 item's found index.html becomes pptPath.
  EXPECT_EQ(fe.value("pptPath").toString(), ppt + "index.html");

  writeFile(frame + "index.html");
  fe = writeCourseware({item(4, "f", kM1)}).value("fe").toObject();
  // Once a page is found, the suffix is appended to its path.
  EXPECT_EQ(fe.value("iframePath").toString(), frame + "index.html?role=0");
  // Without a type 1 or type 5 item there is no pptPath key at all.
  EXPECT_FALSE(fe.contains("pptPath"));

  // The content folder is the one the archive is unpacked into.
  const QJsonObject courseWare = writeCourseware({item(1, "a.zip.backup", kM1)}).value("courseWare").toObject();
  // The ".backup" suffix is dropped from the folder name, and with no playingUrl the url is empty.
  EXPECT_EQ(courseWare.value("path").toString(), root_ + kM1 + "/a.zip/");
  EXPECT_EQ(courseWare.value("url").toString(), "");
}

TEST_F(LaunchDocument, TheWalkSkipsEntriesTheStoreRefuses) {
  QJsonObject noUrl = item(4, "f", kM1);
  noUrl.remove("url");
  // Each entry breaks one rule: the name "..", an md5 containing path parts, an md5 of the wrong
  // form, and an entry with no url. All four are skipped.
  const QJsonObject document = writeCourseware({item(1, "..", kM1, kPlaying), item(1, "lesson", "../../etc", kPlaying),
                                                item(5, "room", "not-an-md5"), noUrl});
  EXPECT_EQ(document.value("courseWare").toObject(), QJsonObject());
  // With every entry skipped, only the three router addresses remain in fe.
  EXPECT_EQ(document.value("fe").toObject().keys(), (QStringList{"boardUrl", "classPetUrl", "speakStage"}));
}

TEST(FindFile, SearchesTheFolderAndItsDirectSubFoldersOnly) {
  QTemporaryDir dir;
  const QString root = dir.path() + "/c/";
  // A folder that does not exist gives an empty result.
  EXPECT_EQ(xStreamData::findFile(root, "index.html"), "");  // no folder
  writeFile(root + "deep/deeper/index.html");
  writeFile(root + "Index.html");
  // A match two levels down and a name differing only in case are both ignored.
  EXPECT_EQ(xStreamData::findFile(root, "index.html"), "");
  writeFile(root + "b/index.html");
  // The result is an absolute path.
  EXPECT_EQ(xStreamData::findFile(root, "index.html"), QDir(root + "b").absoluteFilePath("index.html"));
  // A linked folder is not searched.
  QDir().mkpath(dir.path() + "/elsewhere");
  writeFile(dir.path() + "/elsewhere/config.json");
  ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", root + "a-link"));
  EXPECT_EQ(xStreamData::findFile(root, "config.json"), "");
  writeFile(root + "config.json");
  // A match directly in the folder is found.
  EXPECT_EQ(xStreamData::findFile(root, "config.json"), QDir(root).absoluteFilePath("config.json"));
}

TEST_F(LaunchDocument, LogLineHasTheSecretsMasked) {
  // The cookie value must reach the document itself but not the log line.
  LUMLiveNetMgr::instance()->setCookie("lumuss", "lumuss-secret-0123456789abcdef");
  lumtest::MessageCapture capture;
  store_->setLiveInfo(QString::fromUtf8(QJsonDocument(QJsonObject{
      {"appId", "2.4.0.5:id"}, {"token", "rtc-token-0123456789abcdef"}, {"channelKey", "channel-key-0123456789abcdef"}}).toJson()));
  const QString text = store_->getRoomArgs();
  EXPECT_TRUE(text.contains("lumuss-secret-0123456789abcdef"));
  // Exactly one logged line carries the document, marked by "args = ".
  const QStringList lines = capture.messages().filter("args = ");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_FALSE(lines.first().contains("lumuss-secret-0123456789abcdef"));
  EXPECT_FALSE(lines.first().contains("rtc-token-0123456789abcdef"));
  EXPECT_FALSE(lines.first().contains("channel-key-0123456789abcdef"));
  // The line is still the document, with only these values masked.
  EXPECT_TRUE(lines.first().contains("\"apphost\""));
}

// What the classroom reads back of a document written here.
TEST_F(LaunchDocument, ClassroomReadsBackWhatTheLauncherWrote) {
  // These device choices must reach the classroom through the written document.
  LumLiveStreamSettings* settings = LumLiveStreamSettings::instance();
  settings->setAudioId("spk-1");
  settings->setAudioValue(70);
  settings->setMicrophoneId(QString::fromUtf8("麦克风-2"));
  settings->setMicrophoneValue(60);
  settings->setCameraId("/dev/video0");
  LUMLiveNetMgr::instance()->setCookie("lumuss", "cookie-value-0123456789");

  const QString question = root_ + kM1 + "/q/";
  writeFile(question + "config.json");
  const QJsonObject answer{
      {"appId", "2.4.0.5:app-77"}, {"token", "rtc-token"}, {"sdkMode", 2}, {"channelKey", "ck"}, {"subChannelKey", "sck"},
      {"routerCon", QJsonObject{{"win", QJsonObject{{"board", "/board"}, {"speakStage", "/stage"}, {"classPet", "/pet"}}}}},
      {"downAddress", QJsonObject{{"courseWare", QJsonArray{item(1, "lesson", kM1, kPlaying), item(2, "q", kM1),
                                                            item(5, "room", kM5)}}}}};
  store_->setLiveInfo(QString::fromUtf8(QJsonDocument(answer).toJson()));
  const QString text = store_->getRoomArgs();
  // Cookies are cleared here, so the cookie the classroom reads can only come from the document.
  LUMLiveNetMgr::instance()->clearCookies();

  XGlobalData classroom;
  // The classroom parses exactly the text getRoomArgs produced.
  classroom.iniLiveRoomData(text);
  EXPECT_EQ(classroom.getLiveInfo().liveId, 88);
  EXPECT_EQ(LUMLiveNetMgr::instance()->liveId(), 88);
  EXPECT_EQ(LUMLiveNetMgr::instance()->getCookies().value("lumuss"), "cookie-value-0123456789");
  const XMediaSdkInfo sdk = classroom.getMediaSdkInfo();
  EXPECT_EQ(sdk.sdkType, 2);
  EXPECT_EQ(sdk.appId, "app-77");
  EXPECT_EQ(sdk.token, "rtc-token");
  EXPECT_EQ(sdk.channelKey, "ck");
  EXPECT_EQ(sdk.subChannelKey, "sck");
  EXPECT_TRUE(sdk.duplexMode);
  XFeConfig& fe = classroom.getFeConfig();
  EXPECT_EQ(fe.boardUrl, store_->apphost() + "/board?liveId=88");
  EXPECT_EQ(fe.speakStage, store_->apphost() + "/stage?liveId=88");
  EXPECT_EQ(fe.classPetUrl, store_->apphost() + "/pet?role=0");
  EXPECT_EQ(fe.questionPath, question + "config.json");
  // Only the start of pptPath is checked; the encoded rest is covered by the first test.
  EXPECT_TRUE(fe.pptPath.startsWith(root_ + kM5 + "/room/classroom.html?userRole=3&coursewareUrl="));
  EXPECT_EQ(classroom.getCourseWarePath(), root_ + kM1 + "/lesson/");
  EXPECT_EQ(classroom.getAudioId(), "spk-1");
  EXPECT_EQ(classroom.getAudioValue(), 70);
  EXPECT_EQ(classroom.getMicrophoneId(), QString::fromUtf8("麦克风-2"));
  EXPECT_EQ(classroom.getMicrophoneValue(), 60);
  EXPECT_EQ(classroom.getCaremaId(), "/dev/video0");
  // No camera name was set, so it reads back empty.
  EXPECT_EQ(classroom.getCaremaName(), "");
  // The uid comes from the store's ids set in SetUp.
  EXPECT_EQ(classroom.getCurUserInfo().uid, 1001u);
}

}  // namespace
