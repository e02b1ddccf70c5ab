// The lesson data store: courseware items from the live-info answer (names, folders by type, one item
// per URL, URL order), entries whose names could leave the cache roots, the device-test flag, empty and
// unreadable answers.
#include "comfunction.h"
#include "device/lumlivestreamsettings.h"
#include "messagecapture.h"
#include "xstreamdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Two 32-character hex digests that the store accepts. kMd5B mixes upper and lower case, and the
// later-entry test reads it back unchanged, so the store keeps the case as given.
const QString kMd5A = "0123456789abcdef0123456789abcdef";
const QString kMd5B = "fedcba9876543210FEDCBA9876543210";

// The answer carries each URL base64-encoded and the store decodes it, so the tests always pass
// plain URLs through here.
QString base64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// Builds one courseware entry the way the answer lists it. The md5 defaults to kMd5A, so entries
// in one answer share a cache folder unless a case passes another digest.
QJsonObject entry(int fileType, const QString& name, const QString& url, const QString& md5 = kMd5A) {
  return QJsonObject{{"fileType", fileType},
                     {"name", name},
                     {"url", base64(url)},
                     {"onlineUrl", "https://online.example.test/" + name},
                     {"md5", md5}};
}

// Wraps the entries under downAddress.courseWare and serialises them into the text that
// setLiveInfo takes.
QString answer(const QJsonArray& courseWare) {
  const QJsonObject data{{"downAddress", QJsonObject{{"courseWare", courseWare}}}};
  return QString::fromUtf8(QJsonDocument(data).toJson());
}

// The store is a process-wide instance shared by every case, so a case that changes a flag sets it
// back before it ends.
class LessonDataStore : public ::testing::Test {
 protected:
  // Runs before each case and sets uid 1001 and liveId 77, which FlagsAndFields reads back.
  void SetUp() override { store_->setIds(1001, 77); }
  xStreamData* store_ = xStreamData::instance();
};

// Traces how the name "lesson" becomes the archive name "lesson.zip" inside root/md5/. The temp
// path is the temp dir plus the digest with no trailing slash, and the content folder takes the
// archive's base name.
TEST_F(LessonDataStore, ItemsCarryNamesFoldersAndPaths) {
  store_->setLiveInfo(answer({entry(1, "lesson", "https://cw.test/1", kMd5A)}));
  const auto items = store_->coursewareItems();
  ASSERT_EQ(items.size(), 1);
  const CourseWareItem& item = items.first();
  const QString root = ComFunction::appDataDir() + "courseware/";
  EXPECT_EQ(store_->coursewareRoot(), root);
  EXPECT_EQ(item.url, "https://cw.test/1");
  EXPECT_EQ(item.name, "lesson.zip");
  EXPECT_EQ(item.md5, kMd5A);
  EXPECT_EQ(item.onlineUrl, "https://online.example.test/lesson");
  EXPECT_EQ(item.fileType, 1);
  EXPECT_EQ(item.folder, root + kMd5A + "/");
  EXPECT_EQ(item.archivePath, root + kMd5A + "/lesson.zip");
  EXPECT_EQ(item.tempPath, ComFunction::tempDir() + kMd5A);
  EXPECT_EQ(item.contentFolder(), root + kMd5A + "/lesson/");
}

TEST_F(LessonDataStore, ArchiveAndContentNames) {
  struct Case {
    const char* serverName;
    const char* archive;
    const char* content;
  };
  // These cases show that ".zip" is appended only when the name holds no lowercase ".zip", so
  // "LESSON.ZIP" gains one. The content folder drops only the last suffix, so "a.zip.bak" unpacks
  // into "a.zip/".
  const Case cases[] = {
      {"lesson", "lesson.zip", "lesson"},
      {"lesson.zip", "lesson.zip", "lesson"},
      {"LESSON.ZIP", "LESSON.ZIP.zip", "LESSON.ZIP"},
      {"week1.part.zip", "week1.part.zip", "week1.part"},
      {"week1", "week1.zip", "week1"},
      {"a.zip.bak", "a.zip.bak", "a.zip"},
      // The content folder is the archive's complete base name, for the unpacking and the document alike.
      {"a.zip.backup", "a.zip.backup", "a.zip"},
      {"课件", "课件.zip", "课件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverName);
    store_->setLiveInfo(answer({entry(2, QString::fromUtf8(c.serverName), "https://cw.test/n")}));
    const auto items = store_->coursewareItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().name, QString::fromUtf8(c.archive));
    EXPECT_EQ(items.first().contentFolder(), items.first().folder + QString::fromUtf8(c.content) + "/");
  }
}

// File types 3 and 4 go under FEResource/static and FEResource/iframe, and types 1, 2, 5 and 9 go
// under courseware. All six entries share one digest yet stay separate because items are keyed by
// URL.
TEST_F(LessonDataStore, FolderDependsOnFileType) {
  const QString data = ComFunction::appDataDir();
  store_->setLiveInfo(answer({entry(1, "t1", "u1"), entry(2, "t2", "u2"), entry(3, "t3", "u3"),
                              entry(4, "t4", "u4"), entry(5, "t5", "u5"), entry(9, "t9", "u9")}));
  const auto items = store_->coursewareItems();
  ASSERT_EQ(items.size(), 6);
  EXPECT_EQ(items.value("u1").folder, data + "courseware/" + kMd5A + "/");
  EXPECT_EQ(items.value("u2").folder, data + "courseware/" + kMd5A + "/");
  EXPECT_EQ(items.value("u3").folder, data + "FEResource/static/" + kMd5A + "/");
  EXPECT_EQ(items.value("u4").folder, data + "FEResource/iframe/" + kMd5A + "/");
  EXPECT_EQ(items.value("u5").folder, data + "courseware/" + kMd5A + "/");
  EXPECT_EQ(items.value("u9").folder, data + "courseware/" + kMd5A + "/");
}

// The decoded URL keys the items. A repeated URL replaces the earlier entry, and keys() comes back
// sorted (a, m, z) rather than in answer order.
TEST_F(LessonDataStore, SameUrlKeepsTheLaterEntryAndItemsFollowUrlOrder) {
  store_->setLiveInfo(answer({entry(1, "first", "https://cw.test/z", kMd5A), entry(2, "other", "https://cw.test/a"),
                              entry(1, "second", "https://cw.test/z", kMd5B), entry(2, "middle", "https://cw.test/m")}));
  const auto items = store_->coursewareItems();
  EXPECT_EQ(items.keys(), (QStringList{"https://cw.test/a", "https://cw.test/m", "https://cw.test/z"}));
  EXPECT_EQ(items.value("https://cw.test/z").name, "second.zip");
  EXPECT_EQ(items.value("https://cw.test/z").md5, kMd5B);
}

TEST_F(LessonDataStore, EntriesThatCouldLeaveTheCacheAreLeftOutWithAWarning) {
  struct Case {
    const char* what;
    QString name;
    QString md5;
  };
  // In "...zip" the name already holds ".zip", so it is the archive name as it stands. Its
  // complete base name is "..", which is why that entry is rejected.
  const Case cases[] = {
      {"md5 too short", "lesson", "0123456789abcdef"},
      {"md5 not hex", "lesson", "0123456789abcdef0123456789abcdeg"},
      {"md5 with a path", "lesson", "../../../../../../../../../home/x"},
      {"md5 of 32 with a slash", "lesson", "0123456789abcdef0123456789abcd/."},
      {"md5 empty", "lesson", ""},
      {"name with a slash", "../../x", kMd5A},
      {"name with a backslash", "a\\b", kMd5A},
      {"name with NUL", QString("a") + QChar(0) + "b", kMd5A},
      {"content folder dot", ".", kMd5A},
      {"content folder dot dot", "..", kMd5A},
      {"content folder dot dot of ...zip", "...zip", kMd5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture on each pass ties the warning to this case's bad entry alone.
    lumtest::MessageCapture capture;
    // Each bad entry is paired with a good one, so a kept "good" key shows the bad entry is
    // dropped by itself while the rest of the answer still counts.
    store_->setLiveInfo(answer({entry(1, c.name, "https://cw.test/bad", c.md5), entry(2, "good", "https://cw.test/good")}));
    const auto items = store_->coursewareItems();
    EXPECT_EQ(items.keys(), QStringList{"https://cw.test/good"});
    EXPECT_TRUE(capture.saw("courseware entry left out"));
  }
  // Nothing usable listed: the store holds no item, and opening the lesson fails.
  store_->setLiveInfo(answer({entry(1, "..", "https://cw.test/bad")}));
  EXPECT_TRUE(store_->coursewareItems().isEmpty());
}

TEST_F(LessonDataStore, EntriesWithoutUrlAreSkipped) {
  // One entry has no url field and the other's url is not valid base64. Both are dropped, and only
  // "c" is kept.
  QJsonObject noUrl = entry(1, "a", "x");
  noUrl.remove("url");
  QJsonObject notBase64 = entry(1, "b", "x");
  notBase64["url"] = "!!!!";
  store_->setLiveInfo(answer({noUrl, notBase64, entry(1, "c", "https://cw.test/c")}));
  EXPECT_EQ(store_->coursewareItems().keys(), QStringList{"https://cw.test/c"});
}

TEST_F(LessonDataStore, EmptyAnswerChangesNothingAndUnreadableOneEmptiesTheItems) {
  const QString first = answer({entry(1, "a", "https://cw.test/a")});
  store_->setLiveInfo(first);
  // An empty answer is ignored, so the text and the items from the first answer remain.
  store_->setLiveInfo("");
  EXPECT_EQ(store_->liveInfoText(), first);
  EXPECT_EQ(store_->coursewareItems().size(), 1);

  // Text that is not empty but cannot be parsed is still stored as it came, and it clears every
  // item.
  store_->setLiveInfo("not json");
  EXPECT_EQ(store_->liveInfoText(), "not json");
  EXPECT_TRUE(store_->coursewareItems().isEmpty());
}

TEST_F(LessonDataStore, FlagsAndFields) {
  // The role is 2 with no setter called. The apphost falls back to ComFunction::appHost().
  EXPECT_EQ(store_->role(), 2);
  EXPECT_EQ(store_->uid(), 1001);
  EXPECT_EQ(store_->liveId(), 77);
  EXPECT_EQ(store_->apphost(), ComFunction::appHost());
  EXPECT_TRUE(store_->closeEnabled());
  store_->setOpening();
  EXPECT_TRUE(store_->isOpening());
  store_->clearOpening();
  EXPECT_FALSE(store_->isOpening());
  store_->setCloseEnabled(false);
  EXPECT_FALSE(store_->closeEnabled());
  // Sets closeEnabled back to true for the cases that share the store after this one.
  store_->setCloseEnabled(true);
}

// While the device test has not passed, openDev returns whatever was set. Once it has passed,
// openDev reads 0 whatever was set before.
TEST_F(LessonDataStore, OpenDevIsZeroOnceTheDeviceTestPassed) {
  LumLiveStreamSettings::instance()->setDevicePassTest(false);
  store_->setOpenDev(1);
  EXPECT_EQ(store_->openDev(), 1);
  store_->setOpenDev(0);
  EXPECT_EQ(store_->openDev(), 0);
  store_->setOpenDev(1);
  LumLiveStreamSettings::instance()->setDevicePassTest(true);
  EXPECT_EQ(store_->openDev(), 0);
  // The settings object is also a shared instance, so the pass flag is cleared for later cases.
  LumLiveStreamSettings::instance()->setDevicePassTest(false);
}

}  // namespace
