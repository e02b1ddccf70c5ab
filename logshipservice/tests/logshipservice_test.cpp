#include "agorartc/ordinals.h"
#include "agorartc/rtcengine.h"
#include "childrun.h"
#include "devservice/logupload.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "flockstandin.h"
#include "platform/ordinallibrary.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/registrykey.h"
#include "ssound/ssound.h"
#include "testenvironment.h"

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfileinfo.h>

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/String.h>

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using devservice::kLogHeaderPath;
using devservice::kLogReportPath;
using devservice::kLogStoragePath;

namespace {

const char kSettingsKey[] = "HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings";
const std::string kCookie = "cookie-from-argument-0123456789";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& content, bool append = false) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << content;
}

// Relative path -> content of every file below a folder.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
  }
  return files;
}

std::vector<std::string> zipFilesIn(const fs::path& folder) {
  std::vector<std::string> zips;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".zip") zips.push_back(entry.path().filename().string());
  }
  return zips;
}

// What an uploaded archive holds, unpacked.
std::map<std::string, std::string> unzipped(const std::string& archive, const fs::path& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  writeFile(scratch / "upload.zip", archive);
  QStringList extracted = JlCompress::extractDir(QString::fromStdString((scratch / "upload.zip").string()),
                                                 QString::fromStdString((scratch / "out").string()));
  EXPECT_FALSE(extracted.isEmpty());
  return filesBelow(scratch / "out");
}

size_t headerCount(const devservice::Request& request, const std::string& name) {
  return std::count_if(request.headers.begin(), request.headers.end(),
                       [&](const auto& header) { return Poco::icompare(header.first, name) == 0; });
}

std::string delog() {
  std::string value;
  return platform::readRegistryText(kSettingsKey, "Delog", value) ? value : "(missing)";
}

class LogShip : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    root_ = fs::path(lumtest::tempHome()) / name;
    dataFolder_ = root_ / "DTClass";
    writeFile(logs() / "2024_01_01_liveRoom.log", "DEBUG   first lesson\r");
    writeFile(logs() / "2024_01_01_liveStream.log", "INFO    launcher\r");
    writeFile(logs() / ".hidden", "not uploaded");
    writeFile(logs() / "sub" / "nested.log", "kept in place");
    auto settings = platform::openRegistryKey(kSettingsKey);
    settings->setValue("Delog", "untouched");
    settings->sync();
    options_.requiredCookie = kCookie;
  }

  void TearDown() override { server_.stop(); }

  fs::path logs() const { return dataFolder_ / "logs"; }

  void startServer() {
    devservice::installLogUpload(server_, options_);
    for (const auto& customise : routes_) customise(server_);
    server_.start();
  }

  std::vector<std::string> arguments(const std::string& cookie = kCookie) const {
    return {cookie, "9", server_.baseUrl(), "123", dataFolder_.string() + "/"};
  }

  lumtest::ChildRun run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    return lumtest::runChild(platform::joinPath(lumtest::binaryDir(), "LogShipService"), args, env);
  }

  fs::path root_;
  fs::path dataFolder_;
  devservice::Server server_;
  devservice::LogUploadOptions options_;
  std::vector<std::function<void(devservice::Server&)>> routes_;
};

TEST_F(LogShip, AnyArgumentCountButFiveEndsAtOnceWithoutTouchingDelog) {
  startServer();
  const std::vector<std::string> five = arguments();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {five[0]},
      {five.begin(), five.begin() + 4},
      [&] { auto six = five; six.push_back("extra"); return six; }(),
  };
  for (const auto& args : cases) {
    lumtest::ChildRun result = run(args);
    ASSERT_TRUE(result.finished) << args.size();
    EXPECT_EQ(result.exitCode, 255) << args.size();
    EXPECT_EQ(delog(), "untouched") << args.size();
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(filesBelow(logs()).size(), 4u);
}

struct CookieCase {
  const char* name;
  std::string argument;
  std::string environment;  // "" : not set
  std::string sent;
};

void PrintTo(const CookieCase& c, std::ostream* out) { *out << c.name; }

class LogShipUpload : public LogShip, public testing::WithParamInterface<CookieCase> {};

TEST_P(LogShipUpload, ZipsUploadsDeletesTheUploadedLogsAndReports) {
  const CookieCase& c = GetParam();
  options_.requiredCookie = c.sent;
  options_.fileName = "loginfo/9_123.zip";
  options_.header = {"PUT /loginfo/storage HTTP/1.1", "Content-Type: application/zip", "X-Meta-Time: 12:30:00",
                     "User-Agent: service/1.0", "X-Dup: one", "x-dup: two", "Accept: none"};
  startServer();
  const std::map<std::string, std::string> before = filesBelow(logs());
  std::map<std::string, std::string> env;
  if (!c.environment.empty()) env["LOGSHIP_LUMUSS"] = c.environment;

  lumtest::ChildRun result = run(arguments(c.argument), env);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(delog(), "true") << result.output;

  auto headerRequests = server_.requests(kLogHeaderPath);
  ASSERT_EQ(headerRequests.size(), 1u);
  EXPECT_EQ(headerRequests[0].method, "GET");
  EXPECT_EQ(headerRequests[0].query, "liveId=123&lumUid=9&fileName=.zip");
  EXPECT_EQ(headerRequests[0].cookie("LUMUSS"), c.sent);

  auto puts = server_.requests(kLogStoragePath);
  ASSERT_EQ(puts.size(), 1u);
  const devservice::Request& put = puts[0];
  EXPECT_EQ(put.method, "PUT");
  const std::pair<const char*, const char*> wire[] = {
      {"Content-Type", "application/zip"},
      {"X-Meta-Time", "12:30:00"},
      {"X-Dup", "two"},
      {"User-Agent",
       "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.1.3) Gecko/20090824 Firefox/3.5.3 (.NET CLR 3.5.30729)"},
      {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
      {"Accept-Language", "ru,en-us;q=0.7,en;q=0.3"},
      {"Keep-Alive", "600"},
      {"Connection", "keep-alive"},
  };
  for (const auto& [name, value] : wire) {
    EXPECT_EQ(headerCount(put, name), 1u) << name;
    EXPECT_EQ(put.header(name), value) << name;
  }
  for (const auto& header : put.headers) EXPECT_NE(header.first.rfind("PUT", 0), 0u) << header.first;

  // The archive holds the visible files of the logs folder, sub-folders included.
  std::map<std::string, std::string> expected = before;
  expected.erase(".hidden");
  EXPECT_EQ(unzipped(put.body, root_ / "unzipped"), expected);

  // The visible files directly in logs/ are gone; hidden files and sub-folders stay, and so no archive.
  EXPECT_EQ(filesBelow(logs()), (std::map<std::string, std::string>{{".hidden", "not uploaded"},
                                                                     {"sub/nested.log", "kept in place"}}));
  EXPECT_TRUE(zipFilesIn(dataFolder_).empty());

  auto reports = server_.requests(kLogReportPath);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].query, "liveId=123&fileName=loginfo/9_123.zip&os=windows");
  EXPECT_EQ(reports[0].cookie("LUMUSS"), c.sent);

  EXPECT_EQ(result.output.find(c.sent), std::string::npos) << "the cookie reached a log line in the clear";
}

TEST_F(LogShip, APreSignedUploadAddressIsLoggedWithItsSecretsMasked) {
  struct Secret {
    const char* name;
    const char* value;
  };
  const Secret secrets[] = {
      {"X-Amz-Credential", "AKIDEXAMPLE0123%2F20240101%2Fcn%2Fs3%2Faws4_request"},
      {"X-Amz-Signature", "5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7"},
      {"X-Amz-Security-Token", "FQoGZXIvYXdzEJr0123456789abcdefTOKEN"},
      {"OSSAccessKeyId", "LTAI5tAccessKeyId0123"},
      {"Signature", "dGhpcyBpcyBhIHNpZ25hdHVyZQ%3D%3D"},
  };
  std::string query = "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Expires=900";
  for (const Secret& secret : secrets) query += std::string("&") + secret.name + "=" + secret.value;
  options_.uploadQuery = query;
  startServer();

  lumtest::ChildRun result = run(arguments());
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(delog(), "true") << result.output;
  auto puts = server_.requests(kLogStoragePath);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].query, query);  // the address itself is used as given

  EXPECT_NE(result.output.find("UploadLogUrl is"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("X-Amz-Expires=900"), std::string::npos) << result.output;
  for (const Secret& secret : secrets) {
    EXPECT_EQ(result.output.find(secret.value), std::string::npos) << secret.name << " in the clear:\n" << result.output;
    EXPECT_NE(result.output.find(std::string(secret.name) + "="), std::string::npos) << secret.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cookies, LogShipUpload,
    testing::Values(CookieCase{"fromArgument", kCookie, "", kCookie},
                    CookieCase{"fromEnvironmentWhenArgumentEmpty", "", "cookie-from-environment-0123", "cookie-from-environment-0123"},
                    CookieCase{"argumentWinsOverEnvironment", kCookie, "cookie-from-environment-0123", kCookie}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::function<void(devservice::LogUploadOptions&, std::vector<std::function<void(devservice::Server&)>>&,
                     std::vector<std::string>&, const fs::path& logs)>
      arrange;
  std::string delog;
  bool uploadTried;
  bool archiveLeft;
  bool logsDeleted;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class LogShipOutcome : public LogShip, public testing::WithParamInterface<FailureCase> {};

TEST_P(LogShipOutcome, WritesTheFirstResultAndHandlesTheArchive) {
  const FailureCase& c = GetParam();
  std::vector<std::string> args;
  c.arrange(options_, routes_, args, logs());
  startServer();
  if (args.empty()) args = arguments();
  if (args[2] == "closed-port") {
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    args[2] = "http://127.0.0.1:" + std::to_string(probe.address().port());
  }
  const auto before = filesBelow(logs());

  // Short enough for the stalls to end soon, long enough for a loaded machine to answer the rest.
  lumtest::ChildRun result = run(args, {{"LOGSHIP_IDLE_TIMEOUT_MS", "3000"}});
  ASSERT_TRUE(result.finished) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(delog(), c.delog) << result.output;
  // Qt sends a request again once when the connection closes before any answer, so "tried" is one or more.
  EXPECT_EQ(!server_.requests(kLogStoragePath).empty(), c.uploadTried);
  EXPECT_EQ(zipFilesIn(dataFolder_).size(), c.archiveLeft ? 1u : 0u);
  if (c.logsDeleted) {
    EXPECT_EQ(filesBelow(logs()).size(), 2u);
  } else {
    EXPECT_EQ(filesBelow(logs()), before);
  }
}

using Routes = std::vector<std::function<void(devservice::Server&)>>;
using Options = devservice::LogUploadOptions;
using Args = std::vector<std::string>;

devservice::Response stall() {
  devservice::Response response;
  response.stall = true;
  return response;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogShipOutcome,
    testing::Values(
        FailureCase{"credentialsRefused", [](Options& o, Routes&, Args&, const fs::path&) { o.errNo = 3; },
                    "false", false, false, false},
        FailureCase{"credentialsHttpError",
                    [](Options&, Routes& r, Args&, const fs::path&) {
                      r.push_back([](devservice::Server& s) {
                        s.respond("GET", kLogHeaderPath, devservice::Response::text("down", "text/plain", 500));
                      });
                    },
                    "false", false, false, false},
        FailureCase{"wrongCookie", [](Options& o, Routes&, Args&, const fs::path&) { o.requiredCookie = "other"; },
                    "false", false, false, false},
        FailureCase{"serviceUnreachable",
                    [](Options&, Routes&, Args& a, const fs::path& logs) {
                      a = {kCookie, "9", "closed-port", "123", logs.parent_path().string() + "/"};
                    },
                    "false", false, false, false},
        // An answer that is no JSON object reads as errNo 0 without headers: the archive is made and kept.
        FailureCase{"credentialsNotJson",
                    [](Options&, Routes& r, Args&, const fs::path&) {
                      r.push_back([](devservice::Server& s) {
                        s.respond("GET", kLogHeaderPath, devservice::Response::text("<html>", "text/html"));
                      });
                    },
                    "false", false, true, false},
        FailureCase{"emptyHeaderList", [](Options& o, Routes&, Args&, const fs::path&) { o.header.clear(); },
                    "false", false, true, false},
        FailureCase{"noLogsFolder",
                    [](Options&, Routes&, Args&, const fs::path& logs) { fs::remove_all(logs); }, "false", false,
                    false, false},
        // The report answers at once after the failed upload; the first result stands.
        FailureCase{"uploadRefused",
                    [](Options&, Routes& r, Args&, const fs::path&) {
                      r.push_back([](devservice::Server& s) {
                        s.respond("PUT", kLogStoragePath, devservice::Response::text("denied", "text/plain", 403));
                      });
                    },
                    "false", true, false, false},
        FailureCase{"uploadDropped",
                    [](Options&, Routes& r, Args&, const fs::path&) {
                      r.push_back([](devservice::Server& s) {
                        devservice::Response drop;
                        drop.closeWithoutAnswer = true;
                        s.respond("PUT", kLogStoragePath, drop);
                      });
                    },
                    "false", true, false, false},
        FailureCase{"credentialsStall",
                    [](Options&, Routes& r, Args&, const fs::path&) {
                      r.push_back([](devservice::Server& s) { s.respond("GET", kLogHeaderPath, stall()); });
                    },
                    "false", false, false, false},
        FailureCase{"uploadStall",
                    [](Options&, Routes& r, Args&, const fs::path&) {
                      r.push_back([](devservice::Server& s) { s.respond("PUT", kLogStoragePath, stall()); });
                    },
                    "false", true, false, false},
        // The upload went through: a report that never answers ends as the report's end does.
        FailureCase{"reportStall",
                    [](Options&, Routes& r, Args&, const fs::path&) {
                      r.push_back([](devservice::Server& s) { s.respond("GET", kLogReportPath, stall()); });
                    },
                    "true", true, false, true},
        FailureCase{"reportError",
                    [](Options&, Routes& r, Args&, const fs::path&) {
                      r.push_back([](devservice::Server& s) {
                        s.respond("GET", kLogReportPath, devservice::Response::text("", "text/plain", 500));
                      });
                    },
                    "true", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The service names where the archive goes; only a web address is an upload. A "file:" address
// would have the archive overwrite a local file, and the logs were then deleted as if uploaded.
TEST_F(LogShip, AnUploadAddressThatIsNoWebAddressIsAFailedUpload) {
  const fs::path victim = root_ / "victim" / "config.ini";
  const std::string addresses[] = {"file://" + victim.string(), "FILE://" + victim.string(),
                                   "ftp://127.0.0.1:1/upload.zip", "storage/upload.zip"};
  for (const std::string& address : addresses) {
    writeFile(victim, "[precious]\n");
    options_.uploadUrl = address;
    devservice::Server server;
    devservice::installLogUpload(server, options_);
    server.start();
    const auto before = filesBelow(logs());
    auto settings = platform::openRegistryKey(kSettingsKey);
    settings->setValue("Delog", "untouched");
    settings->sync();

    lumtest::ChildRun result = run({kCookie, "9", server.baseUrl(), "123", dataFolder_.string() + "/"});
    ASSERT_TRUE(result.finished) << address;
    EXPECT_EQ(result.exitCode, 0) << address << result.output;
    EXPECT_EQ(delog(), "false") << address << result.output;
    EXPECT_EQ(readFile(victim), "[precious]\n") << address;
    EXPECT_EQ(filesBelow(logs()), before) << address;
    EXPECT_TRUE(zipFilesIn(dataFolder_).empty()) << address;
    EXPECT_TRUE(server.requests(kLogStoragePath).empty()) << address;
  }
}

// A service that answers a byte now and then never leaves the request idle; the request's whole time
// is bounded too, so the invisible program still ends.
TEST_F(LogShip, AServiceThatTricklesItsAnswerCannotHoldTheProgram) {
  routes_.push_back([](devservice::Server& s) {
    devservice::Response trickle = devservice::Response::text(std::string(100000, ' '), "application/json");
    trickle.chunked = true;
    trickle.chunkSize = 1;
    trickle.chunkDelayMs = 500;
    s.respond("GET", kLogHeaderPath, trickle);
  });
  startServer();
  const auto before = filesBelow(logs());

  lumtest::ChildRun result =
      run(arguments(), {{"LOGSHIP_IDLE_TIMEOUT_MS", "3000"}, {"LOGSHIP_TOTAL_TIMEOUT_MS", "5000"}});
  ASSERT_TRUE(result.finished) << result.output;
  EXPECT_EQ(delog(), "false") << result.output;
  EXPECT_EQ(filesBelow(logs()), before);
  EXPECT_TRUE(server_.requests(kLogStoragePath).empty());
}

// A log that a running program writes on while the archive travels, and one that appears meanwhile,
// were not uploaded in that state: they stay.
TEST_F(LogShip, LogsChangedDuringTheUploadStay) {
  const fs::path folder = logs();
  routes_.push_back([folder](devservice::Server& s) {
    s.route("PUT", kLogStoragePath, [folder](const devservice::Request&) {
      writeFile(folder / "2024_01_01_liveStream.log", "INFO    later line\r", true);
      writeFile(folder / "2024_01_01_late.log", "late");
      return devservice::Response::text("", "text/plain");
    });
  });
  startServer();
  lumtest::ChildRun result = run(arguments());
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(delog(), "true") << result.output;
  EXPECT_EQ(filesBelow(logs()), (std::map<std::string, std::string>{
                                    {".hidden", "not uploaded"},
                                    {"sub/nested.log", "kept in place"},
                                    {"2024_01_01_liveStream.log", "INFO    launcher\rINFO    later line\r"},
                                    {"2024_01_01_late.log", "late"}}));
}

// The storage reads the archive slowly, for longer in all than the idle time-out, but it keeps
// taking bytes: the upload is not cut.
TEST_F(LogShip, ASlowUploadThatKeepsMovingIsNotCut) {
  std::string big(14 * 1024 * 1024, '\0');
  std::mt19937 random(7);
  for (auto& byte : big) byte = static_cast<char>(random());
  writeFile(logs() / "2024_01_01_big.log", big);

  auto received = std::make_shared<std::string>();
  auto mutex = std::make_shared<std::mutex>();
  routes_.push_back([received, mutex](devservice::Server& s) {
    s.routeRaw("PUT", kLogStoragePath, [received, mutex](Poco::Net::HTTPServerRequest& request,
                                                         Poco::Net::HTTPServerResponse& response) {
      // A small receive buffer keeps the kernel from taking the whole archive at once.
      if (auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request)) {
        impl->socket().setReceiveBufferSize(64 * 1024);
      }
      std::istream& in = request.stream();
      std::string body;
      std::vector<char> piece(64 * 1024);
      const size_t slowPart = 8 * 1024 * 1024;
      while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        body.append(piece.data(), static_cast<size_t>(in.gcount()));
        if (body.size() < slowPart) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      {
        std::lock_guard<std::mutex> lock(*mutex);
        *received = body;
      }
      response.setContentLength(0);
      response.send();
    });
  });
  startServer();
  const auto before = filesBelow(logs());

  lumtest::ChildRun result = run(arguments(), {{"LOGSHIP_IDLE_TIMEOUT_MS", "2000"}});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(delog(), "true") << result.output;
  std::lock_guard<std::mutex> lock(*mutex);
  std::map<std::string, std::string> expected = before;
  expected.erase(".hidden");
  EXPECT_EQ(unzipped(*received, root_ / "unzipped"), expected);
}

// A log that a running program still writes (the launcher's, which lives on after the lesson) is uploaded
// and stays, so the next upload carries what it writes on; once its writer has closed it, the next upload
// takes it away. The writer is a second process that holds its open log as the programs' log does.
TEST_F(LogShip, ALogAnotherProcessHoldsOpenStaysUntilItsWriterHasClosedIt) {
  startServer();
  const fs::path held = logs() / "2024_01_01_liveStream.log";
  const fs::path ready = root_ / "writer-ready";
  QProcess writer;
  writer.start(QString::fromStdString(platform::joinPath(lumtest::binaryDir(), "lum_namedobjects_child")),
               {"write-held", QString::fromStdString(held.string()), QString::fromStdString(ready.string())});
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return fs::exists(ready) || writer.state() == QProcess::NotRunning; }));
  ASSERT_TRUE(fs::exists(ready)) << writer.readAll().toStdString();
  const std::string written = readFile(held);

  lumtest::ChildRun first = run(arguments());
  ASSERT_TRUE(first.finished);
  EXPECT_EQ(delog(), "true") << first.output;
  auto puts = server_.requests(kLogStoragePath);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(unzipped(puts[0].body, root_ / "first").count("2024_01_01_liveStream.log"), 1u);
  EXPECT_EQ(filesBelow(logs()), (std::map<std::string, std::string>{{".hidden", "not uploaded"},
                                                                     {"sub/nested.log", "kept in place"},
                                                                     {"2024_01_01_liveStream.log", written}}));

  writer.kill();
  ASSERT_TRUE(writer.waitForFinished());
  lumtest::ChildRun second = run(arguments());
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(delog(), "true") << second.output;
  puts = server_.requests(kLogStoragePath);
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(unzipped(puts[1].body, root_ / "second"),
            (std::map<std::string, std::string>{{"sub/nested.log", "kept in place"}, {"2024_01_01_liveStream.log", written}}));
  EXPECT_EQ(filesBelow(logs()), (std::map<std::string, std::string>{{".hidden", "not uploaded"},
                                                                     {"sub/nested.log", "kept in place"}}));
}

// The files a process has open, by path.
std::vector<std::string> openFilesOf(long pid) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error) paths.push_back(target.string());
  }
  return paths;
}

// The RTC engine's and the evaluation engine's logs of a lesson, kept open as the classroom keeps them,
// each opened through the engine that writes it. Both engine libraries stay loaded for the process: the
// evaluation engines live as long as it.
class EngineLogs {
 public:
  explicit EngineLogs(const fs::path& folder) {
    static auto* rtc = new platform::OrdinalLibrary;
    static auto* evaluation = new platform::OrdinalLibrary;
    if (!rtc->loaded()) rtc->load(platform::joinPath(lumtest::binaryDir(), "libagora_rtc_sdk.so"));
    if (!evaluation->loaded()) evaluation->load(platform::joinPath(lumtest::binaryDir(), "libssound.so"));
    auto create = rtc->function<agorartc::CreateEngineFunction>(agorartc::kOrdinalCreateEngine);
    auto make = evaluation->function<ssound::NewFunction>(ssound::kOrdinalNew);
    if (!create || !make) return;
    engine_ = create();
    void* found = nullptr;
    if (!engine_ || engine_->queryInterface(agora::rtc::kParameterInterface, &found) != 0) return;
    parameters_ = static_cast<agora::rtc::IRtcEngineParameter*>(found);
    rtcLog_ = (folder / "2024_01_01_mediasdk.log").string();
    ssoundLog_ = (folder / "2024_01_01_ssound.log").string();
    if (parameters_->setString("rtc.log_file", rtcLog_.c_str()) != 0) return;
    parameters_->setInt("before.upload", 1);
    opened_ = make(("{\"prof\":{\"enable\":1,\"output\":\"" + ssoundLog_ + "\"}}").c_str()) != nullptr;
  }
  ~EngineLogs() {
    if (parameters_) parameters_->release();
    if (engine_) engine_->release(false);
  }

  bool opened() const { return opened_; }
  const std::string& rtcLog() const { return rtcLog_; }
  const std::string& ssoundLog() const { return ssoundLog_; }
  void writeRtc(const char* key) { parameters_->setInt(key, 1); }

 private:
  agora::rtc::IRtcEngine* engine_ = nullptr;
  agora::rtc::IRtcEngineParameter* parameters_ = nullptr;
  std::string rtcLog_, ssoundLog_;
  bool opened_ = false;
};

// The classroom starts LogShipService while its engines' logs are open: the program has none of them open
// (a log it kept open would stay in use for as long as a slow upload runs), and after the upload those logs
// stay, held by their writer, which writes on into them.
TEST_F(LogShip, StartedBesideTheClassroomItHasNoneOfTheClassroomsLogsOpenAndLeavesThem) {
  EngineLogs engines(logs());
  ASSERT_TRUE(engines.opened());
  std::mutex mutex;
  std::condition_variable started;
  long pid = 0;
  std::vector<std::string> openDuringUpload;
  routes_.push_back([&](devservice::Server& s) {
    s.route("PUT", kLogStoragePath, [&](const devservice::Request&) {
      std::unique_lock<std::mutex> lock(mutex);
      started.wait_for(lock, std::chrono::seconds(30), [&] { return pid > 0; });
      openDuringUpload = openFilesOf(pid);
      return devservice::Response::text("", "text/plain");
    });
  });
  startServer();

  // Started as the classroom starts it.
  {
    std::lock_guard<std::mutex> lock(mutex);
    pid = platform::startDetached(platform::joinPath(lumtest::binaryDir(), "LogShipService"), arguments());
    ASSERT_GT(pid, 0);
  }
  started.notify_all();
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return delog() != "untouched"; }, 60000));
  EXPECT_EQ(delog(), "true");
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return !fs::exists("/proc/" + std::to_string(pid)); }, 60000));

  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_FALSE(openDuringUpload.empty()) << "the program's open files were not read";
  for (const std::string& path : openDuringUpload) {
    EXPECT_EQ(path.find(logs().string()), std::string::npos) << path;
  }
  engines.writeRtc("after.upload");
  const std::string rtc = readFile(engines.rtcLog());
  EXPECT_NE(rtc.find("before.upload"), std::string::npos) << rtc;
  EXPECT_NE(rtc.find("after.upload"), std::string::npos) << rtc;
  EXPECT_NE(readFile(engines.ssoundLog()).find("engine created"), std::string::npos);
  EXPECT_FALSE(fs::exists(logs() / "2024_01_01_liveRoom.log"));
}

// Where the logs folder's file system refuses the lock, no uploaded log can be told from one still
// written: all stay, to be uploaded again, and one line says so. Where flock is a POSIX lock (NFS) the
// removal locks through a descriptor open for writing and removes the uploaded logs.
TEST_F(LogShip, AfterTheUploadWhereTheFileSystemLocksOtherwise) {
  using lumtest::flockstandin::Locking;
  struct Case {
    const char* name;
    Locking locking;
    int error;
    bool removed;
  } cases[] = {
      {"no lock service", Locking::Refused, ENOLCK, false},
      {"no locks at all", Locking::Refused, EOPNOTSUPP, false},
      {"POSIX locks", Locking::AsNfs, 0, true},
  };
  startServer();
  const std::map<std::string, std::string> before = filesBelow(logs());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, content] : before) writeFile(logs() / name, content);
    lumtest::ChildRun result =
        run(arguments(), lumtest::flockstandin::childEnvironment(c.locking, fs::canonical(logs()).string(), c.error));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(delog(), "true") << result.output;
    std::map<std::string, std::string> expected = before;
    if (c.removed) {
      expected.erase("2024_01_01_liveRoom.log");
      expected.erase("2024_01_01_liveStream.log");
    }
    EXPECT_EQ(filesBelow(logs()), expected) << result.output;
    size_t lines = 0;
    for (size_t at = result.output.find("uploaded logs kept"); at != std::string::npos;
         at = result.output.find("uploaded logs kept", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, c.removed ? 0u : 1u) << result.output;
  }
}

// Runs LogShipService as an ordinary user reads files: a file of mode 000 is unreadable to it. Run as root,
// it runs without the capabilities that read past a file's mode (what the bounding set lacks, no program
// it starts gets back).
lumtest::ChildRun runReadingAsAUser(const std::vector<std::string>& args) {
  const std::string program = platform::joinPath(lumtest::binaryDir(), "LogShipService");
  if (::geteuid() != 0) return lumtest::runChild(program, args);
  std::vector<std::string> wrapped = {"--bounding-set=-dac_override,-dac_read_search",
                                      "--inh-caps=-dac_override,-dac_read_search", "--", program};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return lumtest::runChild("/usr/bin/setpriv", wrapped);
}

// Gives every file and folder below folder back to its owner, so that the test reads what stayed.
void openUp(const fs::path& folder) {
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
  }
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An entry of the logs folder that cannot be read is left out of the archive and stays, which one line
// says; the readable logs beside it are uploaded and removed as ever. A pipe is no file: it is neither
// read nor removed.
TEST_F(LogShip, AnEntryThatCannotBeReadStaysAndTheRestIsUploaded) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& logs)> arrange;
    std::string leftOut;  // the entry, as the line names it
    std::map<std::string, std::string> staying;  // what of it stays, beside the hidden and the nested file
  };
  const Case cases[] = {
      {"a file of mode 000",
       [](const fs::path& logs) {
         writeFile(logs / "2024_01_01_closed.log", "closed");
         fs::permissions(logs / "2024_01_01_closed.log", fs::perms::none);
       },
       "2024_01_01_closed.log", {{"2024_01_01_closed.log", "closed"}}},
      {"a file of mode 000 in a sub-folder",
       [](const fs::path& logs) {
         writeFile(logs / "sub" / "closed.log", "closed");
         fs::permissions(logs / "sub" / "closed.log", fs::perms::none);
       },
       "sub/closed.log", {{"sub/closed.log", "closed"}}},
      {"a sub-folder of mode 000",
       [](const fs::path& logs) {
         writeFile(logs / "closed" / "inner.log", "inner");
         fs::permissions(logs / "closed", fs::perms::none);
       },
       "closed", {{"closed/inner.log", "inner"}}},
  };
  startServer();
  const std::map<std::string, std::string> readable = filesBelow(logs());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(logs());
    for (const auto& [name, content] : readable) writeFile(logs() / name, content);
    ASSERT_EQ(::mkfifo((logs() / "pipe").c_str(), 0600), 0);
    c.arrange(logs());
    const size_t putsBefore = server_.requests(kLogStoragePath).size();

    lumtest::ChildRun result = runReadingAsAUser(arguments());
    openUp(logs());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(delog(), "true") << result.output;
    auto puts = server_.requests(kLogStoragePath);
    ASSERT_EQ(puts.size(), putsBefore + 1) << result.output;
    std::map<std::string, std::string> uploaded = readable;
    uploaded.erase(".hidden");
    EXPECT_EQ(unzipped(puts.back().body, root_ / "unzipped"), uploaded);

    std::map<std::string, std::string> kept = {{".hidden", "not uploaded"}, {"sub/nested.log", "kept in place"}};
    kept.insert(c.staying.begin(), c.staying.end());
    EXPECT_EQ(filesBelow(logs()), kept);
    EXPECT_TRUE(fs::is_fifo(logs() / "pipe"));
    EXPECT_EQ(occurrences(result.output, "cannot be read"), 1u) << result.output;
    EXPECT_NE(result.output.find(c.leftOut), std::string::npos) << result.output;
    EXPECT_TRUE(zipFilesIn(dataFolder_).empty());
  }
}

// The entries of an uploaded archive by name: "link", "folder" or "file".
std::map<std::string, std::string> entriesOf(const std::string& archive) {
  QByteArray bytes = QByteArray::fromStdString(archive);
  QBuffer buffer(&bytes);
  QuaZip zip(&buffer);
  std::map<std::string, std::string> entries;
  if (!zip.open(QuaZip::mdUnzip)) return entries;
  for (const QuaZipFileInfo64& info : zip.getFileInfoList64()) {
    entries[info.name.toStdString()] = info.isSymbolicLink() ? "link" : info.name.endsWith('/') ? "folder" : "file";
  }
  return entries;
}

// A link in the logs folder goes into the archive as a link and is never read through: not the file
// outside that it leads to, nor, round and round, the folder it sits in. After the upload the link to a
// file is removed as a link, and what it leads to stays as it was.
TEST_F(LogShip, ALinkInTheLogsFolderIsUploadedAndRemovedAsALink) {
  const fs::path outside = root_ / "outside.txt";
  writeFile(outside, "not a log");
  fs::create_symlink(outside, logs() / "outside.log");
  fs::create_directory_symlink(logs(), logs() / "loop");
  startServer();

  lumtest::ChildRun result = run(arguments());
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(delog(), "true") << result.output;
  auto puts = server_.requests(kLogStoragePath);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(entriesOf(puts[0].body), (std::map<std::string, std::string>{{"2024_01_01_liveRoom.log", "file"},
                                                                         {"2024_01_01_liveStream.log", "file"},
                                                                         {"sub/", "folder"},
                                                                         {"sub/nested.log", "file"},
                                                                         {"outside.log", "link"},
                                                                         {"loop", "link"}}));

  EXPECT_FALSE(fs::exists(fs::symlink_status(logs() / "outside.log")));
  EXPECT_EQ(readFile(outside), "not a log");
  EXPECT_TRUE(fs::is_symlink(logs() / "loop"));
}

}  // namespace
