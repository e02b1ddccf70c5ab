/*
 * Tests how xLogger turns events into records and queues them per log type, and how it writes them
 * as batch files into a folder. The Records fixture opens a main-mode channel with a batch size of
 * 50 in a fresh folder and shuts it down afterwards. The tests cover the exact JSON text of
 * records and files, escaping of control bytes, which common pairs each log type uses, raw
 * records, a folder that cannot be written and the bounded backlog, dotted common parameters,
 * automatic records and the session file. Free tests cover how session ids are built and how the
 * given batch folder is normalised.
 */
#include "batchfiles.h"
#include "platform/paths.h"
#include "sysutil.h"
#include "testenvironment.h"
#include "xlogger.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace trackingtest;

namespace {

using StringMap = std::map<std::string, std::string>;

// A main logger writing into a fresh batch folder.
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    ++count;
    // The counter keeps each test's folder and channel name distinct within one run. The folder
    // ends in '/', which the tests rely on when they strip it.
    folder_ = platform::joinPath(lumtest::tempHome(), "batches-" + std::to_string(count)) + "/";
    name_ = L"Records-" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(count);
    // Main mode with batch size 50; a failed open stops the test before it runs.
    ASSERT_EQ(logger_.openShareChannel(name_, sysutil::utf8ToWide(folder_), xLogger::kMainMode, 50), 0);
  }
  void TearDown() override { logger_.shutdown(); }

  int event(const std::string& name, const StringMap& content, const std::string& url = "") {
    return logger_.log(6, name, content, {}, url);
  }

  xLogger logger_;
  std::string folder_;
  std::wstring name_;
};

TEST_F(Records, FortyNineEventsWriteNothingTheFiftiethOneFileOfFifty) {
  for (int i = 0; i < 49; ++i) ASSERT_EQ(event("enterRoom", {{"i", std::to_string(i)}}), 0);
  EXPECT_TRUE(batchFiles(folder_).empty());
  // The 50th record fills the queue, which is written at once as one file holding all 50 in order.
  ASSERT_EQ(event("enterRoom", {{"i", "49"}}), 0);
  auto files = batchFiles(folder_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(isBatchFileName(files[0].name)) << files[0].name;
  ASSERT_TRUE(files[0].object);
  auto records = files[0].records();
  ASSERT_EQ(records->size(), 50u);
  for (unsigned i = 0; i < 50; ++i) EXPECT_EQ(contentValue(records->get(i), "i"), std::to_string(i));
  EXPECT_EQ(logger_.pendingRecords(6), 0u);

  // The 51st starts a new queue under the same header.
  ASSERT_EQ(event("enterRoom", {{"i", "50"}}), 0);
  // The 51st record starts a new queue; flushToFiles writes it even though it is far from full.
  EXPECT_EQ(logger_.pendingRecords(6), 1u);
  ASSERT_EQ(logger_.flushToFiles(), 0);
  auto second = batchFiles(folder_);
  ASSERT_EQ(second.size(), 2u);
  for (const auto& file : second) {
    for (const char* member : {"logtype", "startTimestamp", "serverTimestamp"}) {
      // Files written later in the same run repeat the first file's logtype and both timestamps.
      EXPECT_EQ(file.object->get(member).toString(), files[0].object->get(member).toString()) << member;
    }
  }
}

TEST_F(Records, ABatchFileHasTheIndentedFormExactly) {
  // Object keys are written in sorted order. The record holds the event name as DotName inside
  // ContentParam and the url beside the parameter objects.
  ASSERT_EQ(event("enterRoom", {{"liveID", "1024"}}, "http://host/a/b"), 0);
  ASSERT_EQ(logger_.flushToFiles(), 0);
  auto files = batchFiles(folder_);
  ASSERT_EQ(files.size(), 1u);
  const auto& file = files[0];
  ASSERT_TRUE(file.object);
  // The timestamp t changes on every run, so it is read back from the file and spliced into the
  // expected text.
  const std::string t = file.records()->getObject(0)->getObject("CommonParam")->getValue<std::string>("t");
  const std::string expected =
      "{\n"
      "  \"extData\" : [\n"
      "    {\n"
      "      \"CommonParam\" : {\n"
      "        \"t\" : \"" + t + "\"\n"
      "      },\n"
      "      \"ContentParam\" : {\n"
      "        \"DotName\" : \"enterRoom\",\n"
      "        \"liveID\" : \"1024\"\n"
      "      },\n"
      "      \"url\" : \"http:\\/\\/host\\/a\\/b\"\n"
      "    }\n"
      "  ],\n"
      "  \"logtype\" : \"6\",\n"
      "  \"serverTimestamp\" : " + file.object->get("serverTimestamp").toString() + ",\n"
      "  \"startTimestamp\" : " + file.object->get("startTimestamp").toString() + "\n"
      "}";
  EXPECT_EQ(file.text, expected);
}

// An empty name adds no DotName, and a DotName already in the content is kept instead of the name
// ("mine", not "n"). Quotes and newlines are escaped as \" and \n.
TEST_F(Records, RecordTexts) {
  struct Case {
    std::string name;
    StringMap content;
    std::string expected;
  } cases[] = {
      {"", {},
       "{\n  \"CommonParam\" : {\n  },\n  \"ContentParam\" : {\n  },\n  \"url\" : \"\"\n}"},
      {"", {{"k", "v"}},
       "{\n  \"CommonParam\" : {\n  },\n  \"ContentParam\" : {\n    \"k\" : \"v\"\n  },\n  \"url\" : \"\"\n}"},
      {"n", {{"DotName", "mine"}},
       "{\n  \"CommonParam\" : {\n  },\n  \"ContentParam\" : {\n    \"DotName\" : \"mine\"\n  },\n  \"url\" : \"\"\n}"},
      {"a\"b", {{"line", "x\ny"}},
       "{\n  \"CommonParam\" : {\n  },\n  \"ContentParam\" : {\n    \"DotName\" : \"a\\\"b\",\n"
       "    \"line\" : \"x\\ny\"\n  },\n  \"url\" : \"\"\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(logger_.buildRecordJson(c.name, c.content, {}, ""), c.expected) << c.name;
}

// A courseware page's usage event may carry control bytes: its batch file stays JSON and the record an
// object holding them.
TEST_F(Records, ControlBytesInARecordKeepItsBatchFileJson) {
  const std::string bytes("p\x01q\x0Br\x1Fs\x7F", 8);
  // Control bytes appear in the name, in a content key and value, and in the url.
  ASSERT_EQ(event("page\x01", {{"v", bytes}, {"k\x0B", "x"}}, "http://h/\x02"), 0);
  ASSERT_EQ(event("plain", {{"v", "y"}}), 0);
  EXPECT_EQ(logger_.buildRecordJson("", {{"v", "\x01"}}, {}, ""),
            "{\n  \"CommonParam\" : {\n  },\n  \"ContentParam\" : {\n    \"v\" : \"\\u0001\"\n  },\n  \"url\" : \"\"\n}");
  ASSERT_EQ(logger_.flushToFiles(), 0);
  auto files = batchFiles(folder_);
  ASSERT_EQ(files.size(), 1u);
  ASSERT_TRUE(files[0].object) << files[0].text;
  auto records = files[0].records();
  ASSERT_EQ(records->size(), 2u);
  // The record must read back as an object, and every byte must return unchanged.
  ASSERT_TRUE(records->isObject(0));
  EXPECT_EQ(contentValue(records->get(0), "DotName"), "page\x01");
  EXPECT_EQ(contentValue(records->get(0), "v"), bytes);
  EXPECT_EQ(contentValue(records->get(0), "k\x0B"), "x");
  EXPECT_EQ(records->getObject(0)->getValue<std::string>("url"), "http://h/\x02");
  EXPECT_EQ(contentValue(records->get(1), "v"), "y");
}

TEST_F(Records, LogTypesChooseTheirCommonPairsAndTheirBatch) {
  logger_.setCommonParam("own", "1");
  // Log type 1 keeps the caller's common pairs. Log type 6 replaces them with the logger's own
  // pairs plus t.
  EXPECT_EQ(logger_.log(1, "one", {}, {{"caller", "c"}}, ""), 0);
  EXPECT_EQ(logger_.log(6, "six", {}, {{"caller", "c"}}, ""), 0);
  // Log types 5 and 0 are refused and queue nothing.
  EXPECT_EQ(logger_.log(5, "five", {}, {}, ""), 1);
  EXPECT_EQ(logger_.log(0, "zero", {}, {}, ""), 1);
  // Log type 4 with an empty name sends nothing, queues nothing and returns 1.
  EXPECT_EQ(logger_.log(4, "", {}, {}, "http://127.0.0.1:1/x"), 1);  // nothing sent, nothing batched
  EXPECT_EQ(logger_.pendingRecords(1), 1u);
  EXPECT_EQ(logger_.pendingRecords(6), 1u);
  EXPECT_EQ(logger_.pendingRecords(5) + logger_.pendingRecords(4), 0u);
  ASSERT_EQ(logger_.flushToFiles(), 0);
  auto files = batchFiles(folder_);
  // One file per log type, each holding one record.
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) {
    auto common = file.records()->getObject(0)->getObject("CommonParam");
    if (file.logtype() == "1") {
      EXPECT_EQ(common->size(), 1u);
      EXPECT_EQ(common->getValue<std::string>("caller"), "c");
    } else {
      EXPECT_EQ(file.logtype(), "6");
      EXPECT_FALSE(common->has("caller"));
      EXPECT_EQ(common->getValue<std::string>("own"), "1");
      EXPECT_TRUE(common->has("t"));
    }
  }
}

TEST_F(Records, ARecordThatIsNoJsonObjectDoesNotCostItsBatch) {
  ASSERT_EQ(event("before", {}), 0);
  // Raw records are queued as given.
  ASSERT_EQ(logger_.writeRecord(6, L"not json {"), 0);
  ASSERT_EQ(logger_.writeRecord(6, L"[1,2]"), 0);
  ASSERT_EQ(logger_.writeRecord(6, L""), 0);
  ASSERT_EQ(event("after", {}), 0);
  ASSERT_EQ(logger_.flushToFiles(), 0);
  auto records = recordsOf(folder_, "6");
  // Text that is not a JSON object is kept as text: "not json {" and "[1,2]" read back unchanged,
  // while an empty record becomes "{}". The rest of the batch still parses.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(contentValue(records[0], "DotName"), "before");
  EXPECT_EQ(records[1].toString(), "not json {");
  EXPECT_EQ(records[2].toString(), "[1,2]");
  EXPECT_EQ(records[3].toString(), "{}");
  EXPECT_EQ(contentValue(records[4], "DotName"), "after");
  EXPECT_EQ(logger_.pendingRecords(6), 0u);
}

TEST_F(Records, ABatchThatCannotBeWrittenStaysQueued) {
  ASSERT_EQ(event("kept", {}), 0);
  // A file where the folder should be: nothing can be written into it.
  const std::string folderItself = folder_.substr(0, folder_.size() - 1);
  std::filesystem::remove_all(folder_);
  std::ofstream(folderItself) << "in the way";
  // The failed flush returns 1 and keeps the record queued, so nothing is lost.
  EXPECT_EQ(logger_.flushToFiles(), 1);
  EXPECT_EQ(logger_.pendingRecords(6), 1u);
  std::filesystem::remove(folderItself);
  // The folder went away: the next try makes it again.
  ASSERT_EQ(logger_.flushToFiles(), 0);
  ASSERT_EQ(recordsOf(folder_, "6").size(), 1u);
  // Only batch-named files remain; no partial or temporary files are left behind.
  for (const auto& file : batchFiles(folder_)) EXPECT_TRUE(isBatchFileName(file.name)) << file.name;  // no leftovers
}

TEST(BatchBacklog, AFullDiskNeitherRetriesWithEveryRecordNorGrowsWithoutBound) {
  const std::string folder = platform::joinPath(lumtest::tempHome(), "backlog") + "/";
  xLogger logger;
  // A batch size of 2 means every second record fills a batch.
  ASSERT_EQ(logger.openShareChannel(L"Backlog-" + std::to_wstring(::getpid()), sysutil::utf8ToWide(folder),
                                    xLogger::kMainMode, 2),
            0);
  const std::string folderItself = folder.substr(0, folder.size() - 1);
  std::filesystem::remove_all(folder);
  std::ofstream(folderItself) << "in the way";

  // backlogLimit() caps the records held per log type while writes keep failing.
  const size_t limit = logger.backlogLimit();
  const size_t total = limit * 10;
  for (size_t i = 0; i < total; ++i) ASSERT_EQ(logger.log(6, "r" + std::to_string(i), {}, {}, ""), 0);
  // The queue stops at the limit instead of holding all ten times as many records.
  EXPECT_EQ(logger.pendingRecords(6), limit);
  // Batches fill with every second record; the writes wait instead of being tried that often.
  EXPECT_GE(logger.failedBatchWrites(), 1u);
  // Filled batches number total / 2, so fewer than total / 20 tries means fewer than one write
  // attempt per ten filled batches.
  EXPECT_LT(logger.failedBatchWrites(), total / 20);

  std::filesystem::remove(folderItself);
  ASSERT_EQ(logger.flushToFiles(), 0);
  const auto records = recordsOf(folder, "6");
  ASSERT_EQ(records.size(), limit);  // the newest ones: the oldest were dropped
  // The oldest records were dropped: with 10 × limit records, the first one kept is r(total −
  // limit) and the last is r(total − 1).
  EXPECT_EQ(contentValue(records.front(), "DotName"), "r" + std::to_string(total - limit));
  EXPECT_EQ(contentValue(records.back(), "DotName"), "r" + std::to_string(total - 1));
  logger.shutdown();
}

TEST_F(Records, CommonParametersFlatDottedAndReserved) {
  // "ip" is never stored, and removing it later has no effect.
  logger_.setCommonParam("ip", "1.2.3.4");
  logger_.setCommonParam("k", "v");
  // Dotted keys nest: "a.b" and "a.c" become one JSON object stored as text under "a".
  logger_.setCommonParam("a.b", "x");
  logger_.setCommonParam("a.c", "y");
  // Empty segments become empty keys: "p..q" nests q under "" inside p, and ".r" lands under the
  // empty top-level key.
  logger_.setCommonParam("p..q", "z");
  logger_.setCommonParam(".r", "w");
  StringMap common = logger_.commonParams();
  EXPECT_EQ(common.count("ip"), 0u);
  EXPECT_EQ(common["k"], "v");
  EXPECT_EQ(common["a"], "{\n  \"b\" : \"x\",\n  \"c\" : \"y\"\n}");
  EXPECT_EQ(common["p"], "{\n  \"\" : {\n    \"q\" : \"z\"\n  }\n}");
  EXPECT_EQ(common[""], "{\n  \"r\" : \"w\"\n}");

  // Removing "a.b" drops only that member and keeps "c". A path that does not exist is ignored.
  logger_.removeCommonParam("a.b");
  logger_.removeCommonParam("k");
  logger_.removeCommonParam("ip");
  logger_.removeCommonParam("missing.path.x");
  common = logger_.commonParams();
  EXPECT_EQ(common["a"], "{\n  \"c\" : \"y\"\n}");
  EXPECT_EQ(common.count("k"), 0u);

  logger_.setCommonParam("k2", "v2");
  ASSERT_EQ(event("later", {}), 0);
  ASSERT_EQ(logger_.flushToFiles(), 0);
  // Common parameters set later reach the CommonParam of the next record.
  auto record = recordsOf(folder_, "6").at(0).extract<Poco::JSON::Object::Ptr>();
  EXPECT_EQ(record->getObject("CommonParam")->getValue<std::string>("k2"), "v2");
}

TEST_F(Records, AutomaticRecordsFollowTheirSwitchAndExcludedPages) {
  // Automatic records stay off until setAutoRecords(true), so these calls queue nothing.
  logger_.viewScreenStart("home", "");
  logger_.appStart("");
  EXPECT_EQ(logger_.pendingRecords(6), 0u);  // switched off

  logger_.setAutoRecords(true);
  logger_.setExcludedPages({"home"});
  // Page exclusion is case-sensitive: "home" is skipped and "Home" is recorded.
  logger_.viewScreenStart("home", "");
  logger_.viewScreenStart("Home", "u");
  logger_.viewScreenEnd("Home", "u");
  logger_.appStart("u");
  ASSERT_EQ(logger_.flushToFiles(), 0);
  auto records = recordsOf(folder_, "6");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(contentValue(records[0], "DotName"), "viewScreenStart");
  // The page name is stored under a key named after the record, here viewScreenStart.
  EXPECT_EQ(contentValue(records[0], "viewScreenStart"), "Home");
  EXPECT_EQ(contentValue(records[1], "viewScreenEnd"), "Home");
  EXPECT_EQ(contentValue(records[2], "DotName"), "appStart");
}

TEST_F(Records, TheSessionFileReportsAnUnfinishedRun) {
  const std::string file = xLogger::sessionFilePath();
  EXPECT_EQ(file, platform::dataHome() + "/Lumora/sessionID");
  std::filesystem::create_directories(platform::dataHome() + "/Lumora");
  // A leftover session file stands for a run that never finished.
  std::ofstream(file) << "previous1";

  logger_.setAutoRecords(true);
  // Queues an appEnd record with end_type "exception" and the old sid "previous1", then deletes
  // the file.
  logger_.reportPreviousSessionEnd();
  EXPECT_FALSE(std::filesystem::exists(file));
  logger_.writeSessionId();
  const std::string id = readFile(file);
  EXPECT_FALSE(id.empty());
  // The id is written as a single line with no newline.
  EXPECT_EQ(id.find('\n'), std::string::npos);
  logger_.loadSessionId();
  EXPECT_EQ(logger_.commonParams()["sid"], id);
  // The first appEnd returns nonzero and deletes the session file; the second returns 0.
  EXPECT_NE(logger_.appEnd(""), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(logger_.appEnd(""), 0);

  ASSERT_EQ(logger_.flushToFiles(), 0);
  auto records = recordsOf(folder_, "6");
  // Three records: the report for the earlier run comes first.
  ASSERT_EQ(records.size(), 3u);
  auto report = records[0].extract<Poco::JSON::Object::Ptr>();
  EXPECT_EQ(contentValue(records[0], "DotName"), "appEnd");
  EXPECT_EQ(contentValue(records[0], "end_type"), "exception");
  EXPECT_EQ(report->getObject("CommonParam")->getValue<std::string>("sid"), "previous1");
}

TEST(SessionId, BaseThirtySixTimeThenScaledRandom) {
  struct Case {
    uint64_t millis;
    int random;
    std::string id;
  } cases[] = {
      {0, 0, "00"}, {35, 32767, "z10000"}, {36, 16383, "10" + toBase36(static_cast<uint64_t>(16383 / 32767.0 * 1679616.0))},
      {1700000000000ull, 1, "loyw3v28" + toBase36(51)},
  };
  for (const auto& c : cases) EXPECT_EQ(sessionIdText(c.millis, c.random), c.id);
  // 1679615 is 36^4 − 1, the largest four-digit value.
  EXPECT_EQ(toBase36(1679615), "zzzz");
  EXPECT_EQ(toBase36(1679616), "10000");
}

TEST(BatchFolder, TheLastSeparatorIsAppendedAndBadFoldersRefused) {
  const std::string base = lumtest::tempHome();
  struct Case {
    std::string given;
    bool opens;
    std::string stored;
  } cases[] = {
      {base + "/f1", true, base + "/f1/"},
      {base + "/f2/", true, base + "/f2/"},
      {base + "/Data\\Log", true, base + "/Data/Log/"},
      // The data folder followed by the Windows form of the batch folder's name.
      {base + "/DTClass/\\GlobalLog\\", true, base + "/DTClass/GlobalLog/"},
      {"a", false, ""},
      {"/", false, ""},
      {"", false, ""},
      {"relative/x", false, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    xLogger logger;
    std::wstring name = L"Folder-" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++n);
    // The channel name differs per case, so each logger opens its own channel.
    EXPECT_EQ(logger.openShareChannel(name, sysutil::utf8ToWide(c.given), 1, 50), c.opens ? 0 : 1) << c.given;
    EXPECT_EQ(logger.isOpen(), c.opens);
    if (c.opens) {
      EXPECT_EQ(sysutil::wideToUtf8(logger.batchFolder()), c.stored);
      EXPECT_TRUE(std::filesystem::is_directory(c.stored)) << c.stored;
    }
    // A logger that failed to open refuses records with 1.
    EXPECT_EQ(logger.log(6, "x", {}, {}, ""), c.opens ? 0 : 1);
    if (c.opens) {
      // The batch file lands in that folder, under its own name.
      ASSERT_EQ(logger.flushToFiles(), 0);
      const auto files = batchFiles(c.stored);
      ASSERT_EQ(files.size(), 1u) << c.given;
      EXPECT_TRUE(isBatchFileName(files[0].name)) << files[0].name;
    }
    // shutdown() is called even when the open failed.
    logger.shutdown();
  }
}

}  // namespace
