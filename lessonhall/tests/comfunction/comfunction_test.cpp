#include "agorartc/ordinals.h"
#include "agorartc/rtcengine.h"
#include "avtoolkit/audiocodec.h"
#include "avtoolkit/recordlog.h"
#include "comfunction.h"
#include "descriptorlisting.h"
#include "eventloopwait.h"
#include "feactionlog.h"
#include "flockstandin.h"
#include "logmanager.h"
#include "platform/heldfiles.h"
#include "platform/namedobjects.h"
#include "platform/ordinallibrary.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/textconv.h"
#include "messagecapture.h"
#include "speechlink/speechlinkexport.h"
#include "ssound/ssound.h"
#include "testenvironment.h"
#include "widgetkit/widgetkit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPixmap>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using lumtest::MessageCapture;

QString tempHome() { return QString::fromStdString(lumtest::tempHome()); }

void writeFile(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(content);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setModified(const QString& path, qint64 seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
      << path.toStdString();
}

bool exists(const QString& path) { return QFileInfo::exists(path); }

// Every test runs as the classroom program.
class ComFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QCoreApplication::setOrganizationName("");
    QCoreApplication::setApplicationName("LessonHall");
  }
};

using SharedDataFolder = ComFunctionTest;

TEST_F(SharedDataFolder, BothProgramsShareOneFolderAndItsSubFolders) {
  const QString expected = tempHome() + "/.local/share/DTClass/";
  EXPECT_EQ(ComFunction::appDataDir(), expected);
  QCoreApplication::setOrganizationName("LessonLobby");
  QCoreApplication::setApplicationName("LessonLobby");
  EXPECT_EQ(ComFunction::appDataDir(), expected);

  struct Case {
    QString path, relative;
  } cases[] = {
      {ComFunction::configFilePath(), "config.ini"},
      {ComFunction::coursewareDir(), "courseware/"},
      {ComFunction::tempDir(), "temp/"},
      {ComFunction::crashDir(), "crash/"},
      {ComFunction::logsDir(), "logs/"},
      {ComFunction::fileResourceDir(), "fileResource"},
      {ComFunction::handwritingDir(), "handwriting"},
      {ComFunction::browserCacheDir(), "CefCache/LessonHall"},
      {ComFunction::launcherBrowserCacheDir(), "CefCache/LessonLobby"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, expected + c.relative);
}

TEST_F(SharedDataFolder, StartUpCreatesTheFoldersAlsoOnAFreshAccountAndDropsOldCaches) {
  // A fresh account has no data home yet.
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  const QString fresh = tempHome() + "/fresh/share";
  qputenv("XDG_DATA_HOME", fresh.toUtf8());
  const QString base = fresh + "/DTClass/";
  writeFile(fresh + "/LessonHall/old.cache");
  writeFile(fresh + "/LessonLobby/LessonLobby/old.cache");
  writeFile(fresh + "/LessonLobby/LessonLobby/keep/inner.txt");
  writeFile(base + "preCache/a");

  ComFunction::initAppDirs();
  for (const QString& folder : {base, base + "logs", base + "crash", base + "courseware"}) {
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
  }
  EXPECT_FALSE(exists(fresh + "/LessonHall"));
  EXPECT_FALSE(exists(base + "preCache"));
  // A cache folder with sub-folders is emptied of files but stays.
  EXPECT_FALSE(exists(fresh + "/LessonLobby/LessonLobby/old.cache"));
  EXPECT_TRUE(exists(fresh + "/LessonLobby/LessonLobby/keep/inner.txt"));

  qputenv("XDG_DATA_HOME", saved);
}

using ConfigFile = ComFunctionTest;

TEST_F(ConfigFile, ValuesRoundTripThroughTheDataFoldersIniFile) {
  ComFunction::createAppDirs();
  EXPECT_EQ(ComFunction::readConfigValue("device", "camera", "none").toString(), "none");
  ComFunction::writeConfigValue("device", "camera", "USB 摄像头");
  ComFunction::writeConfigValue("device", "speaker", 3);
  ComFunction::writeConfigValue("local", "proxy", "127.0.0.1:8080");
  EXPECT_EQ(ComFunction::readConfigValue("device", "camera").toString(), "USB 摄像头");
  EXPECT_EQ(ComFunction::readConfigValue("device", "speaker").toInt(), 3);
  EXPECT_EQ(ComFunction::readConfigValue("local", "camera", 7).toInt(), 7);  // groups are apart
  EXPECT_TRUE(readFile(ComFunction::configFilePath()).contains("[device]"));

  ComFunction::removeConfigValue("device", "camera");
  EXPECT_FALSE(ComFunction::readConfigValue("device", "camera").isValid());
  EXPECT_EQ(ComFunction::readConfigValue("device", "speaker").toInt(), 3);
  ComFunction::removeConfigValue("device", "");
  EXPECT_FALSE(ComFunction::readConfigValue("device", "speaker").isValid());
  EXPECT_EQ(ComFunction::readConfigValue("local", "proxy").toString(), "127.0.0.1:8080");
}

TEST_F(ConfigFile, StrayCopiesOfTheConfigFileAreRemoved) {
  const QString base = ComFunction::appDataDir();
  for (const char* name : {"config.ini", "config.ini.bak", "old_config.ini", ".config.ini.swp", "notes.txt"}) {
    writeFile(base + name);
  }
  ComFunction::removeStrayConfigFiles();
  EXPECT_TRUE(exists(base + "config.ini"));
  EXPECT_TRUE(exists(base + "notes.txt"));
  for (const char* name : {"config.ini.bak", "old_config.ini", ".config.ini.swp"}) EXPECT_FALSE(exists(base + name)) << name;
}

using RegistryValues = ComFunctionTest;

TEST_F(RegistryValues, AppHostFallsBackToTheDefaultAndWritesIt) {
  auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
  key->remove("apphost");
  key->sync();
  EXPECT_FALSE(ComFunction::defaultAppHost().isEmpty());
  EXPECT_EQ(ComFunction::appHost(), ComFunction::defaultAppHost());
  key->sync();
  EXPECT_EQ(key->value("apphost").toString(), ComFunction::defaultAppHost());

  key->setValue("apphost", "http://127.0.0.1:8123");
  key->sync();
  EXPECT_EQ(ComFunction::appHost(), "http://127.0.0.1:8123");
  key->setValue("apphost", "");
  key->sync();
  EXPECT_EQ(ComFunction::appHost(), ComFunction::defaultAppHost());
}

TEST_F(RegistryValues, LogsAreClearedOnlyWhenTheShippingServiceAskedForIt) {
  struct Case {
    const char* name;
    QVariant stored;  // invalid: no value
    bool logsDeleted;
  } cases[] = {
      {"no value", QVariant(), false},
      {"false", QVariant(false), false},
      {"true", QVariant(true), true},
      {"true as text", QVariant("true"), true},
  };
  ComFunction::createAppDirs();
  const QString logs = ComFunction::logsDir();
  for (const auto& c : cases) {
    {
      auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings");
      key->remove("Delog");
      if (c.stored.isValid()) key->setValue("Delog", c.stored);
    }
    writeFile(logs + "2024_03_01_liveRoom.log");
    writeFile(logs + ".hidden.log");

    ComFunction::clearLogsIfRequested();

    EXPECT_EQ(!exists(logs + "2024_03_01_liveRoom.log"), c.logsDeleted) << c.name;
    EXPECT_EQ(!exists(logs + ".hidden.log"), c.logsDeleted) << c.name;
    EXPECT_TRUE(QFileInfo(logs).isDir()) << c.name;
    auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings");
    ASSERT_TRUE(key->contains("Delog")) << c.name;
    EXPECT_FALSE(key->value("Delog").toBool()) << c.name;
  }
}

TEST_F(RegistryValues, ClearingTheLogsLeavesALogThatARunningProgramStillWrites) {
  ComFunction::createAppDirs();
  const QString logs = ComFunction::logsDir();
  writeFile(logs + "2024_03_01_liveRoom.log");
  QFile written(logs + "2024_03_02_liveStream.log");
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  const auto hold = platform::holdWrittenFile(written.handle(), 1000);
  ASSERT_TRUE(hold);
  platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings")->setValue("Delog", true);

  ComFunction::clearLogsIfRequested();

  EXPECT_FALSE(exists(logs + "2024_03_01_liveRoom.log"));
  EXPECT_TRUE(exists(logs + "2024_03_02_liveStream.log"));
}

// The evaluation engines live as long as the process, as the library that made them.
platform::OrdinalLibrary* evaluationLibrary() {
  static auto* library = new platform::OrdinalLibrary;
  return library;
}

// A log that the classroom keeps open for the lesson, opened and written through the code that writes it.
struct ClassroomLog {
  QString name;                       // in the logs folder
  QByteArray before, after;           // what the lines written before and after the clearing hold
  std::function<void()> writeBefore;  // opens it and writes a line
  std::function<void()> writeAfter;   // writes a line
  std::function<void()> close;
};

// The logs the classroom writes all lesson long: the daily log, the courseware page's action log, the RTC
// engine's, the evaluation engine's, the recognition client's and the audio toolkit's.
class ClassroomLogs {
 public:
  explicit ClassroomLogs(const QString& folder) {
    const QDate day(2024, 3, 1);
    logs_.push_back({"2024_03_01_liveRoom.log", "before the clearing", "after the clearing",
                     [folder] { LogManager::instance()->open(1, 2, folder + "2024_03_01_liveRoom.log");
                                qInfo("before the clearing"); },
                     [] { qInfo("after the clearing"); }, [] { LogManager::instance()->release(); }});
    logs_.push_back({FrontEndActionLog::fileName(folder, day).mid(folder.size()), "page before", "page after",
                     [this, folder, day] { page_ = std::make_unique<FrontEndActionLog>(folder, day);
                                           page_->write("page before"); },
                     [this] { page_->write("page after"); }, [this] { page_.reset(); }});
    logs_.push_back({"2024_03_01_mediasdk.log", "[setInt] before 1", "[setInt] after 1",
                     [this, folder] {
                       ASSERT_TRUE(rtc_.load(lumtest::binaryDir() + "/libagora_rtc_sdk.so")) << rtc_.errorText();
                       engine_ = rtc_.function<agorartc::CreateEngineFunction>(agorartc::kOrdinalCreateEngine)();
                       ASSERT_NE(engine_, nullptr);
                       void* found = nullptr;
                       ASSERT_EQ(engine_->queryInterface(agora::rtc::kParameterInterface, &found), 0);
                       parameters_ = static_cast<agora::rtc::IRtcEngineParameter*>(found);
                       const QByteArray path = QFile::encodeName(folder + "2024_03_01_mediasdk.log");
                       ASSERT_EQ(parameters_->setString("rtc.log_file", path.constData()), 0);
                       parameters_->setInt("before", 1);
                     },
                     [this] { parameters_->setInt("after", 1); },
                     [this] {
                       if (parameters_) parameters_->release();
                       if (engine_) engine_->release(false);
                     }});
    logs_.push_back({"2024_03_01_ssound.log", "engine created", " after",
                     [this, folder] {
                       ASSERT_TRUE(evaluation_->loaded() || evaluation_->load(lumtest::binaryDir() + "/libssound.so"))
                           << evaluation_->errorText();
                       const QByteArray path = QFile::encodeName(folder + "2024_03_01_ssound.log");
                       evaluator_ = evaluation_->function<ssound::NewFunction>(ssound::kOrdinalNew)(
                           ("{\"prof\":{\"enable\":1,\"output\":\"" + path + "\"}}").constData());
                       ASSERT_NE(evaluator_, nullptr);
                     },
                     [this] {
                       char id[ssound::kIdBufferBytes] = {};
                       evaluation_->function<ssound::StartFunction>(ssound::kOrdinalStart)(
                           evaluator_, R"({"request":{"coreType":"after","refText":"a"}})", id, nullptr, nullptr);
                       evaluation_->function<ssound::StopFunction>(ssound::kOrdinalStop)(evaluator_);
                     },
                     [] {}});
    logs_.push_back({"2024_03_01_speechlink.log", "param=before", "param=after",
                     [this, folder] {
                       ASSERT_TRUE(recognition_.iniAsrEngine("http://127.0.0.1:9/recognize", [](int, std::string&) {}));
                       recognition_.setLogFile(QFile::encodeName(folder + "2024_03_01_speechlink.log").toStdString());
                       recognition_.AsrEngine_Param("before");
                     },
                     [this] { recognition_.AsrEngine_Param("after"); },
                     // The library's log is its own for the process's life: it goes elsewhere.
                     [this] { recognition_.setLogFile(lumtest::tempHome() + "/speechlink-elsewhere.log"); }});
    logs_.push_back({"dtrecord.log", "[mp3] mp3 16000 Hz", "[mp3] finish",
                     [folder] {
                       QByteArray path = QFile::encodeName(folder);
                       initDtrecordLog(path.data(), path.size());
                       int samples = 0, bytes = 0;
                       ASSERT_TRUE(LUMMp3CodecCreate()->init(16000, 1, 32, &samples, &bytes));
                     },
                     [] { LUMMp3CodecCreate()->finish(); },
                     [] { uninitDtrecordLog(); }});
  }
  ~ClassroomLogs() {
    for (auto& log : logs_) log.close();
  }

  std::vector<ClassroomLog>& all() { return logs_; }

 private:
  std::vector<ClassroomLog> logs_;
  std::unique_ptr<FrontEndActionLog> page_;
  platform::OrdinalLibrary rtc_;
  agora::rtc::IRtcEngine* engine_ = nullptr;
  agora::rtc::IRtcEngineParameter* parameters_ = nullptr;
  platform::OrdinalLibrary* evaluation_ = evaluationLibrary();
  void* evaluator_ = nullptr;
  speechlinkExport recognition_;
};

// A second launcher that starts during a lesson runs the clearing that "Delog" asks for: every log the
// classroom keeps open stays, and the lines the classroom writes after the clearing are in it.
TEST_F(RegistryValues, ClearingTheLogsLeavesEveryLogTheClassroomKeepsOpen) {
  ComFunction::createAppDirs();
  const QString logs = ComFunction::logsDir();
  writeFile(logs + "2024_02_28_liveRoom.log", "an earlier lesson");
  {
    ClassroomLogs open(logs);
    for (auto& log : open.all()) {
      SCOPED_TRACE(log.name.toStdString());
      log.writeBefore();
    }
    if (testing::Test::HasFatalFailure()) return;
    platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings")->setValue("Delog", true);

    ComFunction::clearLogsIfRequested();

    EXPECT_FALSE(exists(logs + "2024_02_28_liveRoom.log"));
    for (auto& log : open.all()) {
      log.writeAfter();
      const QByteArray text = readFile(logs + log.name);
      EXPECT_TRUE(text.contains(log.before)) << log.name.toStdString() << ": " << text.toStdString();
      EXPECT_TRUE(text.contains(log.after)) << log.name.toStdString() << ": " << text.toStdString();
    }
  }
}

// Where the logs folder's file system refuses the lock, no log can be told from one still written: the
// clearing keeps them all and says how many, once. Where flock is a POSIX lock (NFS), it locks through a
// descriptor open for writing, and removes what no program holds.
TEST_F(RegistryValues, ClearingTheLogsWhereTheFileSystemLocksOtherwise) {
  using lumtest::flockstandin::Locking;
  struct Case {
    const char* name;
    Locking locking;
    int error;
    bool idleRemoved;
    int unlockable;
  } cases[] = {
      {"no lock service", Locking::Refused, ENOLCK, false, 3},
      {"no locks at all", Locking::Refused, EOPNOTSUPP, false, 3},
      {"bad descriptor", Locking::Refused, EBADF, false, 3},
      {"POSIX locks", Locking::AsNfs, 0, true, 0},
  };
  ComFunction::createAppDirs();
  const QString logs = ComFunction::logsDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(logs).removeRecursively();
    ComFunction::createAppDirs();
    writeFile(logs + "2024_02_28_liveRoom.log", "an earlier lesson");
    writeFile(logs + "2024_02_28_feaction.log", "an earlier page");
    lumtest::flockstandin::Scope locking(c.locking, QFile::encodeName(QDir(logs).canonicalPath()).toStdString(), c.error);
    LogManager::instance()->open(1, 2, logs + "2024_03_01_liveStream.log");
    qInfo("before the clearing");
    platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings")->setValue("Delog", true);

    EXPECT_EQ(ComFunction::clearLogsIfRequested(), c.unlockable);

    qInfo("after the clearing");
    LogManager::instance()->release();
    EXPECT_NE(exists(logs + "2024_02_28_liveRoom.log"), c.idleRemoved);
    EXPECT_NE(exists(logs + "2024_02_28_feaction.log"), c.idleRemoved);
    const QByteArray written = readFile(logs + "2024_03_01_liveStream.log");
    EXPECT_TRUE(written.contains("before the clearing") && written.contains("after the clearing")) << written.toStdString();
    EXPECT_FALSE(platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings")->value("Delog").toBool());
  }
}

TEST_F(RegistryValues, DpiScaleFactorDoublesFromTwiceTheStandardDpi) {
  struct Case {
    QVariant applied;
    double factor;
  } cases[] = {{QVariant(), 1.0}, {96, 1.0}, {191, 1.0}, {192, 2.0}, {288, 2.0}, {"junk", 1.0}};
  for (const auto& c : cases) {
    {
      auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics");
      key->remove("AppliedDPI");
      if (c.applied.isValid()) key->setValue("AppliedDPI", c.applied);
    }
    EXPECT_EQ(ComFunction::dpiScaleFactor(), c.factor) << c.applied.toString().toStdString();
  }
}

using AgeCleanUp = ComFunctionTest;

TEST_F(AgeCleanUp, KeepsEntriesYoungerThanTheLimitAndDeletesThoseAtIt) {
  const qint64 now = 1700000000;
  struct Case {
    const char* name;
    qint64 age;  // seconds before now; negative lies in the future
    bool kept;
  } files[] = {
      {"younger", 604799, true},
      {"at-limit", 604800, false},
      {"older", 2000000, false},
      {"future", -100, true},
      {".hidden-old", 604800, false},
      {"fresh", 0, true},
  };
  const QString folder = tempHome() + "/age/files/";
  for (const auto& c : files) {
    writeFile(folder + c.name);
    setModified(folder + c.name, now - c.age);
  }
  ComFunction::removeOlderThan(folder, 604800, ComFunction::AgedEntries::Files, now);
  for (const auto& c : files) EXPECT_EQ(exists(folder + c.name), c.kept) << c.name;

  Case folders[] = {{"younger", 86399, true}, {"at-limit", 86400, false}, {"future", -5, true}};
  const QString courseware = tempHome() + "/age/courseware/";
  for (const auto& c : folders) {
    writeFile(courseware + c.name + "/index.html");
    writeFile(courseware + c.name + "/img/a.png");
    setModified(courseware + c.name, now - c.age);
  }
  writeFile(courseware + "loose-file");
  setModified(courseware + "loose-file", now - 10 * 86400);
  ComFunction::removeOlderThan(courseware, 86400, ComFunction::AgedEntries::Folders, now);
  for (const auto& c : folders) EXPECT_EQ(exists(courseware + c.name), c.kept) << c.name;
  EXPECT_TRUE(exists(courseware + "younger/img/a.png"));
  EXPECT_TRUE(exists(courseware + "loose-file"));  // the courseware clean-up takes folders only
}

TEST_F(AgeCleanUp, EachCleanUpWorksOnItsFolderWithItsLimit) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const QString base = ComFunction::appDataDir();
  struct Case {
    QString path;
    qint64 age;
    bool kept;
    bool folder;
  } cases[] = {
      {base + "fileResource/recent.png", 604800 - 3600, true, false},
      {base + "fileResource/stale.png", 604800 + 3600, false, false},
      {base + "ssoundAudioFile/recent.wav", 604800 - 3600, true, false},
      {base + "ssoundAudioFile/stale.wav", 604800 + 3600, false, false},
      {base + "courseware/recent", 86400 - 3600, true, true},
      {base + "courseware/stale", 86400 + 3600, false, true},
  };
  for (const auto& c : cases) {
    writeFile(c.folder ? c.path + "/index.html" : c.path);
    setModified(c.path, now - c.age);
  }
  MessageCapture capture;
  ComFunction::ResourceFileDel();
  ComFunction::clearSsoundAudioFiles();
  ComFunction::clearOldCourseware();
  for (const auto& c : cases) EXPECT_EQ(exists(c.path), c.kept) << c.path.toStdString();
  EXPECT_TRUE(capture.saw("[ comFunction ][ ResourceFileDel ]"));
  EXPECT_TRUE(capture.saw("The directory clear: " + base + "fileResource"));
}

TEST_F(AgeCleanUp, AMissingFolderIsLoggedAndLeftAlone) {
  MessageCapture capture;
  const QString missing = tempHome() + "/no/such/folder";
  ComFunction::removeOlderThan(missing, 1, ComFunction::AgedEntries::Files, 0);
  ComFunction::removeOlderThan("", 1, ComFunction::AgedEntries::Folders, 0);
  EXPECT_TRUE(capture.saw("There is not directory: " + missing));
  EXPECT_FALSE(exists(missing));
}

using FolderFunctions = ComFunctionTest;

TEST_F(FolderFunctions, DelDirDeletesTheWholeTreeButNeverThroughALink) {
  const QString root = tempHome() + "/deldir/";
  writeFile(root + "keep-parent-busy");
  const QString tree = root + "tree/";
  writeFile(tree + "a.txt");
  writeFile(tree + ".hidden");
  writeFile(tree + "sub/deeper/b.txt");
  writeFile(tree + "sub/.git/config");
  const QString outside = tempHome() + "/outside/";
  writeFile(outside + "precious.txt");
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tree + "sub/link").constData()), 0);

  EXPECT_TRUE(ComFunction::DelDir(tree));
  EXPECT_FALSE(exists(tree));
  EXPECT_TRUE(exists(outside + "precious.txt"));
  EXPECT_TRUE(exists(root + "keep-parent-busy"));

  struct Case {
    QString path;
    bool result;
  } cases[] = {{"", false}, {tempHome() + "/never-made", true}};
  for (const auto& c : cases) EXPECT_EQ(ComFunction::DelDir(c.path), c.result) << c.path.toStdString();
}

TEST_F(FolderFunctions, DelDirAlsoRemovesParentsLeftEmpty) {
  const QString holder = tempHome() + "/holder/";
  writeFile(holder + "stay");
  writeFile(holder + "empty-parent/only-child/file");
  EXPECT_TRUE(ComFunction::DelDir(holder + "empty-parent/only-child"));
  EXPECT_FALSE(exists(holder + "empty-parent"));
  EXPECT_TRUE(exists(holder + "stay"));
}

TEST_F(FolderFunctions, RemoveDirReportsSuccessWhenTheFolderIsGone) {
  const QString tree = tempHome() + "/removedir/busy/tree";
  writeFile(tempHome() + "/removedir/busy/stay");
  writeFile(tree + "/x/y.txt");
  EXPECT_TRUE(ComFunction::removeDir(tree));
  EXPECT_FALSE(exists(tree));
  EXPECT_TRUE(ComFunction::removeDir(tree));
  EXPECT_FALSE(ComFunction::removeDir(""));
}

TEST_F(FolderFunctions, ClearDirDeletesFilesAndReportsSubFolders) {
  const QString folder = tempHome() + "/clear/";
  writeFile(folder + "a");
  writeFile(folder + ".b");
  writeFile(folder + "sub/c");
  EXPECT_FALSE(ComFunction::clearDir(folder));
  EXPECT_FALSE(exists(folder + "a"));
  EXPECT_FALSE(exists(folder + ".b"));
  EXPECT_TRUE(exists(folder + "sub/c"));
  EXPECT_TRUE(ComFunction::clearDir(folder + "sub"));
  EXPECT_TRUE(ComFunction::clearDir(""));
}

TEST_F(FolderFunctions, ClearFileSavePathEmptiesTheConfiguredFolder) {
  const QString saves = tempHome() + "/saves/";
  writeFile(saves + "one.png");
  ComFunction::createAppDirs();
  ComFunction::writeConfigValue("local", "filesavepath", saves);
  ComFunction::clearFileSavePath();
  EXPECT_FALSE(exists(saves + "one.png"));
  EXPECT_TRUE(QFileInfo(saves).isDir());
}

TEST_F(FolderFunctions, CopiesTreesWithAndWithoutOverwriteAndSkipsNames) {
  const QString from = tempHome() + "/copy/from/";
  writeFile(from + "a.txt", "new a");
  writeFile(from + "skip.me", "s");
  writeFile(from + "sub/b.txt", "b");
  writeFile(from + "sub/skip.me", "s");

  const QString to = tempHome() + "/copy/to/";
  writeFile(to + "a.txt", "old a");
  EXPECT_FALSE(ComFunction::copyDir(from, to, false));  // an existing target file stops it
  EXPECT_EQ(readFile(to + "a.txt"), "old a");
  EXPECT_TRUE(ComFunction::copyDir(from, to, true));
  EXPECT_EQ(readFile(to + "a.txt"), "new a");
  EXPECT_EQ(readFile(to + "sub/b.txt"), "b");
  EXPECT_FALSE(ComFunction::copyDir(from, tempHome() + "/copy/missing/deep/", false));

  const QString except = tempHome() + "/copy/except/deep/";
  ComFunction::copyDirExcept(from, except, {"skip.me"});
  EXPECT_EQ(readFile(except + "a.txt"), "new a");
  EXPECT_EQ(readFile(except + "sub/b.txt"), "b");
  EXPECT_FALSE(exists(except + "skip.me"));
  EXPECT_FALSE(exists(except + "sub/skip.me"));
}

TEST_F(FolderFunctions, FindFileRecursiveSearchesTheTreeWithoutFollowingLinks) {
  const QString root = tempHome() + "/find/";
  writeFile(root + "a/b/c/index.html");
  writeFile(root + "top.txt");
  writeFile(tempHome() + "/find-outside/secret.txt");
  ASSERT_EQ(::symlink(QFile::encodeName(tempHome() + "/find-outside").constData(),
                      QFile::encodeName(root + "link").constData()),
            0);
  struct Case {
    QString folder, name, found;
  } cases[] = {
      {root, "index.html", root + "a/b/c/index.html"},
      {root, "top.txt", root + "top.txt"},
      {root, "INDEX.html", ""},
      {root, "secret.txt", ""},
      {root + "missing", "top.txt", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComFunction::findFileRecursive(c.folder, c.name), c.found) << c.name.toStdString();
  }
}

TEST_F(FolderFunctions, WritableProbeLeavesTheUsersFilesAlone) {
  const QString folder = tempHome() + "/probe";
  writeFile(folder + "/t", "user data");
  EXPECT_TRUE(ComFunction::isDirWritable(folder));
  EXPECT_EQ(readFile(folder + "/t"), "user data");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
  EXPECT_FALSE(ComFunction::isDirWritable(tempHome() + "/probe-missing"));
  ::chmod(QFile::encodeName(folder).constData(), 0500);
  if (::geteuid() != 0) {
    EXPECT_FALSE(ComFunction::isDirWritable(folder));
  }
  ::chmod(QFile::encodeName(folder).constData(), 0700);
}

using ProcessFunctions = ComFunctionTest;

// Copies of a helper program under names of this test program's own, so nothing else is ever touched.
class NamedChildren {
 public:
  long start(const std::string& name) {
    const std::string folder = platform::joinPath(lumtest::tempHome(), "bin");
    platform::makeDirectories(folder);
    const std::string path = platform::joinPath(folder, name);
    std::filesystem::copy_file(platform::joinPath(lumtest::binaryDir(), "lum_exitwith"), path,
                               std::filesystem::copy_options::overwrite_existing);
    long pid = platform::startDetached(path, {"0", "60000"});
    if (pid > 0) started_.push_back(pid);
    return pid;
  }
  ~NamedChildren() {
    for (long pid : started_) platform::killProcess(pid);
  }

 private:
  std::vector<long> started_;
};

bool waitUntilGone(long pid) {
  for (int i = 0; i < 1000; ++i) {
    if (platform::processOwner(pid) < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool contains(const std::vector<unsigned long>& ids, long pid) {
  return std::find(ids.begin(), ids.end(), static_cast<unsigned long>(pid)) != ids.end();
}

TEST_F(ProcessFunctions, FindAndKillMatchTheExactNameOfOwnProcessesOnly) {
  const std::string name = "lumtest-" + std::to_string(::getpid()) + "-Hall";
  NamedChildren children;
  const long exact = children.start(name);
  const long longer = children.start(name + "Helper");
  ASSERT_GT(exact, 0);
  ASSERT_GT(longer, 0);

  struct Case {
    std::string query;
    bool findsExact;
  } cases[] = {
      {name, true},
      {name + ".exe", true},
      {"LUMTEST-" + std::to_string(::getpid()) + "-HALL", true},
      {name.substr(0, name.size() - 1), false},
  };
  for (const auto& c : cases) {
    std::vector<unsigned long> ids;
    const bool found = ComFunction::findProcessesByName(platform::utf8ToWide(c.query).c_str(), &ids);
    EXPECT_EQ(found, c.findsExact) << c.query;
    EXPECT_EQ(contains(ids, exact), c.findsExact) << c.query;
    EXPECT_FALSE(contains(ids, longer)) << c.query;
  }
  std::vector<unsigned long> ids;
  EXPECT_FALSE(ComFunction::findProcessesByName(nullptr, &ids));
  EXPECT_FALSE(ComFunction::findProcessesByName(L"", &ids));
  EXPECT_FALSE(ComFunction::findProcessesByName(L"x", nullptr));

  // The own process is never reported, even under its own name.
  const std::string self = std::filesystem::path(platform::executablePath()).filename().string();
  ComFunction::findProcessesByName(platform::utf8ToWide(self).c_str(), &ids);
  EXPECT_FALSE(contains(ids, ::getpid()));

  // Killing by name ends the exact name only, not a name that merely contains it.
  MessageCapture capture;
  ComFunction::killProcessByName(QString::fromStdString(name));
  EXPECT_TRUE(waitUntilGone(exact));
  EXPECT_GE(platform::processOwner(longer), 0);
  EXPECT_TRUE(capture.saw(QString("kill recorder process ID = %1").arg(exact)));

  ComFunction::killProcesses({static_cast<unsigned long>(longer)});
  EXPECT_TRUE(waitUntilGone(longer));
}

TEST_F(ProcessFunctions, SingleInstanceLockIsFreedWhenItsHolderIsKilled) {
  const char* key = "nexo-client-lessonhall.lock";
  const QString ready = tempHome() + "/holder-ready";
  QProcess holder;
  holder.start(QString::fromStdString(platform::joinPath(lumtest::binaryDir(), "lum_namedobjects_child")),
               {"hold-mutex", key, ready});
  ASSERT_TRUE(holder.waitForStarted(30000));
  for (int i = 0; i < 3000 && !exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(exists(ready));

  // Another process holds it: this one is the second holder.
  EXPECT_FALSE(ComFunction::createSingleInstanceLock(key));

  holder.kill();  // SIGKILL: the holder gets no chance to clean up
  ASSERT_TRUE(holder.waitForFinished(30000));
  EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);

  EXPECT_TRUE(ComFunction::createSingleInstanceLock(key));
  EXPECT_TRUE(ComFunction::createSingleInstanceLock(key));
  platform::LockFile other(key);
  EXPECT_FALSE(other.lock(platform::LockFile::Mode::Exclusive, 0));
  EXPECT_TRUE(platform::LockFile::isLocked(key));
}

TEST_F(ProcessFunctions, ShellExecuteRunsProgramsWithoutAShell) {
  const QString helper = QString::fromStdString(platform::joinPath(lumtest::binaryDir(), "lum_exitwith"));
  const QString out = tempHome() + "/shell-out.txt";
  EXPECT_EQ(ComFunction::shellExecute(helper, "7", "", "open", true), 7);
  EXPECT_EQ(ComFunction::shellExecute(helper, "0 0 " + out + " \"a b\" $(touch${IFS}x) ;ls", tempHome(), "", true), 0);
  EXPECT_EQ(readFile(out), "cwd=" + tempHome().toUtf8() + "\nmarker=\narg=a b\narg=$(touch${IFS}x)\narg=;ls\n");
  EXPECT_EQ(ComFunction::shellExecute(helper, "0", "", "", false), 0);
  EXPECT_EQ(ComFunction::shellExecute(tempHome() + "/no-such-program", "", "", "", true), ENOENT);
  EXPECT_EQ(ComFunction::shellExecute(helper, "0", "", "runas", true), EINVAL);
}

// A document (a file that is no program) goes to the desktop's opener as a file address, started with
// none of this program's descriptors.
TEST_F(ProcessFunctions, ShellExecuteOpensADocumentWithTheDesktopOpener) {
  lumtest::ListingProgram opener("xdg-open", lumtest::tempHome() + "/opener");
  ASSERT_TRUE(opener.ready());
  lumtest::HeldAcrossExec held(lumtest::tempHome() + "/held-by-the-classroom.txt");
  ASSERT_TRUE(held.held());
  const QString document = tempHome() + "/lesson notes.txt";
  {
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
  }
  EXPECT_EQ(ComFunction::shellExecute(document, "", "", "open", true), 0);
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return !opener.listings().empty(); }));
  const auto listings = opener.listings();
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0].arguments, std::vector<std::string>{QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded).toStdString()});
  EXPECT_EQ(listings[0].descriptors, lumtest::detachedStreams());
}

using MachineChecks = ComFunctionTest;

TEST_F(MachineChecks, DiskSpaceOfAVolumeAndAFailedQuery) {
  EXPECT_GT(ComFunction::diskFreeSpaceMB(tempHome()), 0u);
  EXPECT_TRUE(ComFunction::DiskSpace(tempHome(), 1));
  EXPECT_FALSE(ComFunction::DiskSpace(tempHome(), INT_MAX));
  MessageCapture capture;
  EXPECT_EQ(ComFunction::diskFreeSpaceMB(tempHome() + "/missing"), 0u);
  EXPECT_TRUE(capture.saw("[ ComFunction ][ DiskSapce ]"));
  EXPECT_TRUE(capture.saw("ERROR: Call to GetDiskFreeSpaceEx() failed."));
}

TEST_F(MachineChecks, GraphicsCheckLogsItsOutcome) {
  MessageCapture capture;
  const bool available = ComFunction::isD3D9ExAvailable();
  EXPECT_EQ(capture.saw("create d3d engine successed!"), available);
  EXPECT_EQ(capture.saw("create d3d engine failed!") || capture.saw("load d3d9.dll failed!"), !available);
}

TEST_F(MachineChecks, PenTabletLibraryThatIsNotThereIsReported) {
  MessageCapture capture;
  EXPECT_FALSE(ComFunction::LoadWintab());
  EXPECT_TRUE(capture.saw("[ ComFunction ][ LoadWintab ]"));
  EXPECT_TRUE(capture.saw("ErrorNo:"));
  EXPECT_TRUE(ComFunction::FreeWintab());
}

TEST_F(MachineChecks, WindowOnTheOnlyScreenIsOnMonitorZero) {
  QWidget window;
  window.resize(200, 100);
  window.show();
  EXPECT_EQ(ComFunction::monitorIndexOfWindow(&window), 0);
  EXPECT_EQ(ComFunction::monitorIndexOfWindow(nullptr), 0);
}

TEST_F(MachineChecks, MouseCursorIsTheWidgetLibrarysPicture) {
  widgetkit* settings = widgetkit::instance();
  const widgetkit saved = *settings;
  settings->setSearchPrefix("");
  settings->setSkin(tempHome() + "/skin");
  settings->setImageSuffix("png");
  settings->setCtrIsScale(false);

  QWidget widget;
  widget.setCursor(Qt::PointingHandCursor);
  ComFunction::setMouseCursor(&widget);  // no picture yet: the cursor stays
  EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);

  QDir().mkpath(tempHome() + "/skin");
  QPixmap picture(20, 24);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(tempHome() + "/skin/ic_mouse.png"));
  ComFunction::setMouseCursor(&widget);
  EXPECT_EQ(widget.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(widget.cursor().pixmap().size(), QSize(20, 24));
  EXPECT_EQ(widget.cursor().hotSpot(), QPoint(0, 0));
  ComFunction::setMouseCursor(nullptr);

  *settings = saved;
}

using TextHelpers = ComFunctionTest;

TEST_F(TextHelpers, SplitStringKeepsOrDropsEmptyPieces) {
  struct Case {
    QString text;
    char separator;
    bool skipEmpty;
    std::vector<QString> pieces;
  } cases[] = {
      {"a,,b", ',', false, {"a", "", "b"}},
      {"a,,b", ',', true, {"a", "b"}},
      {"a,b,", ',', false, {"a", "b", ""}},
      {"a,b,", ',', true, {"a", "b"}},
      {"ab", ',', false, {"ab"}},
      {"", ',', false, {}},
      {",", ',', false, {"", ""}},
      {"课件|页面", '|', true, {"课件", "页面"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComFunction::splitString(c.text, c.separator, c.skipEmpty), c.pieces) << c.text.toStdString();
  }
}

TEST_F(TextHelpers, HashesAndHexTexts) {
  const QString file = tempHome() + "/hash.txt";
  writeFile(file, "abc");
  EXPECT_EQ(ComFunction::fileHash(file, QCryptographicHash::Md5), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ComFunction::fileHash(file, QCryptographicHash::Sha256),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ComFunction::fileHash(tempHome() + "/missing", QCryptographicHash::Md5), "");
  EXPECT_EQ(ComFunction::fileHash(file, 999), "");
  EXPECT_EQ(ComFunction::fileHash(file, -1), "");

  struct Md5Case {
    QString text, result;
  } md5Cases[] = {
      {"abc", "ec0405c5aef93e771cd80e0db180b88b"},
      {"", "74be16979710d4c4e7c6647856088456"},
      {"900150983cd24fb0d6963f7d28e17f72", "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const auto& c : md5Cases) EXPECT_EQ(ComFunction::doubleMd5(c.text), c.result) << c.text.toStdString();

  struct HexCase {
    uint32_t value;
    QString text;
  } hexCases[] = {{0, "0x00000000"}, {0xabcdef, "0x00ABCDEF"}, {0xFFFFFFFFu, "0xFFFFFFFF"}};
  for (const auto& c : hexCases) EXPECT_EQ(ComFunction::hexText(c.value), c.text);
  EXPECT_EQ(ComFunction::appendChar("ab", 'c'), "abc");
}

TEST_F(TextHelpers, JsonTextsParseOrComeBackEmptyWithALogLine) {
  EXPECT_EQ(ComFunction::jsonObjectFromString("{\"a\":1}").value("a").toInt(), 1);
  EXPECT_EQ(ComFunction::jsonArrayFromString("[1,2]").size(), 2);
  EXPECT_EQ(ComFunction::jsonObjectToString(ComFunction::jsonObjectFromString("{ \"b\" : [ 1 ], \"a\" : \"x\" }")),
            "{\"a\":\"x\",\"b\":[1]}");
  EXPECT_EQ(ComFunction::jsonArrayToString(ComFunction::jsonArrayFromString("[ \"/\" , {} ]")), "[\"/\",{}]");

  MessageCapture capture;
  EXPECT_TRUE(ComFunction::jsonObjectFromString("{broken").isEmpty());
  EXPECT_TRUE(ComFunction::jsonArrayFromString("").isEmpty());
  EXPECT_TRUE(capture.saw("===> please check the string {broken"));
}

TEST_F(TextHelpers, QueryItemsGoIntoTheFragmentWhenThereIsOne) {
  struct Case {
    QString url, result;
  } cases[] = {
      {"https://h.example/page", "https://h.example/page?k=v"},
      {"https://h.example/page?a=1&k=old&b=2", "https://h.example/page?a=1&b=2&k=v"},
      {"https://h.example/#/room?a=1", "https://h.example/#/room?a=1&k=v"},
      {"https://h.example/?x=1#/room?k=1&k=2", "https://h.example/?x=1#/room?k=v"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComFunction::setUrlQueryItem(QUrl(c.url), "k", "v"), c.result) << c.url.toStdString();
  }
}

TEST_F(TextHelpers, ScramblingTwiceGivesTheTextBack) {
  const QByteArray first = "k1";
  const QByteArray second = "second key";
  for (const QString& text : {QString("hello world"), QString("a"), QString()}) {
    const QString once = ComFunction::scrambleText(text, first, second);
    EXPECT_EQ(ComFunction::scrambleText(once, first, second), text) << text.toStdString();
    if (text.size() > 2) {
      EXPECT_NE(once, text);
      EXPECT_EQ(once.mid(10), text.mid(10));  // past both keys the bytes stay
    }
  }
}

}  // namespace
