// The client update against the local service: the update answer offers a forced installer, the page asks
// for it, the installer and its detached signature are downloaded, and only an installer whose signature
// verifies with the trusted key is started (with "/s"); every other one is deleted with its signature.
#include "recordingpage.h"

#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/clientupdate.h"
#include "descriptorlisting.h"
#include "devservice/server.h"
#include "dtshellclasslistdlg.h"
#include "eventloopwait.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "testenvironment.h"
#include "upgradeanswer.h"
#include "xstreamdata.h"

#include <platform/registry.h>
#include <widgetkit/widgetkit.h>
#include <widgetkit/xmessageboxes.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using lumtest::processEventsUntil;

namespace {

const char kProgramKey[] = "HKEY_CURRENT_USER\\Software\\Lumora\\dtclass";

struct Service {
  devservice::Server server;
  std::shared_ptr<devservice::ClassroomApi> api;
  std::shared_ptr<devservice::ClientUpdate> update;
};

Service& service() {
  static Service* instance = [] {
    auto* s = new Service;
    s->api = devservice::installClassroomApi(s->server);
    s->update = devservice::installClientUpdate(s->server);
    s->server.start();
    // Stopped when the cases are over: a connection thread still serving while the libraries' statics
    // are destroyed can throw, and the program would end in std::terminate after every case passed.
    lumtest::atTestsEnd([s] { s->server.stop(); });
    platform::openRegistryKey(kProgramKey)->setValue("apphost", QString::fromStdString(s->server.baseUrl()));
    return s;
  }();
  return *instance;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

QString writeKey(const std::string& name, const std::string& pem) {
  const QString path = QString::fromStdString(lumtest::tempHome() + "/" + name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(pem));
  return path;
}

class ClientUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    service();
    RecordingPage::install();
    widgetkit::instance()->setImageSuffix("png");
    xStreamData::instance()->setCloseEnabled(true);
    trustKey(service().update->publicKeyPem());
    window_ = std::make_unique<DTShellClassListDlg>();
    page_ = RecordingPage::last();
    ASSERT_TRUE(page_);
  }
  void TearDown() override {
    window_.reset();
    QApplication::closeAllWindows();
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static void trustKey(const std::string& pem) {
    platform::openRegistryKey(kProgramKey)->setValue("updateKey", writeKey("trusted.pem", pem));
  }
  // The answer of the update request as the network core hands it to the window.
  void answer(int ret, const std::string& value) {
    window_->notified(LUM_HTTP_ID_GET_UPGRADE, ret, QString::fromStdString(value));
  }
  // The service offers the installer named name, served signed as told; the window hears the answer
  // over the network and the page asks for the installer.
  // A query, when given, is added to the installer's address (a download token).
  void offerAndStart(const std::string& name, devservice::InstallerSignature signature, const std::string& query = "") {
    service().update->addInstaller(name, readAll(lumtest::binaryDir() + "/lum_recordargs"), signature);
    std::string data = devservice::ClientUpdate::upgradeData(service().server.baseUrl(), name, 1, "新版本");
    if (!query.empty()) {
      QJsonObject offer = QJsonDocument::fromJson(QByteArray::fromStdString(data)).object();
      offer["clientUrl"] = offer["clientUrl"].toString() + "?" + QString::fromStdString(query);
      data = QJsonDocument(offer).toJson(QJsonDocument::Compact).toStdString();
    }
    service().api->setReply("/tidal-bayhall/basic/upgrade", {0, "", data});
    LUMLiveNetMgr::instance()->checkUpgrade(2);
    ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsNeedUpdate").isEmpty(); }));
    page_->events.clear();
    QMetaObject::invokeMethod(window_->pageBridge(), "onStartDownNewSteup");
  }

  std::unique_ptr<DTShellClassListDlg> window_;
  QPointer<RecordingPage> page_;
};

// What the update answer offers the page.
TEST_F(ClientUpdate, OnlyAForcedUpdateWithAPlainInstallerNameIsOffered) {
  const std::string base = service().server.baseUrl();
  using devservice::ClientUpdate;
  struct Case {
    const char* what;
    int ret;
    std::string value;
    QStringList events;
  } cases[] = {
      {"no update", 0, R"({"needUpgrade":0})", {"jsNeedUpdate"}},
      {"no member", 0, R"({"isForce":1})", {"jsNeedUpdate"}},
      {"not forced", 0, ClientUpdate::upgradeData(base, "setup.bin", 0, "d"), {}},
      {"a path for a name", 0, ClientUpdate::upgradeData(base, "../../.bashrc", 1, "d"), {}},
      {"a folder in the name", 0, ClientUpdate::upgradeData(base, "sub/setup.bin", 1, "d"), {}},
      {"a Windows folder in the name", 0, ClientUpdate::upgradeData(base, "..\\setup.bin", 1, "d"), {}},
      {"no name", 0, ClientUpdate::upgradeData(base, "", 1, "d"), {}},
      {"an empty answer", 0, "", {}},
      {"not JSON", 0, "<html>", {}},
      {"a failed request", 1003, "服务繁忙", {"jsGlobalError"}},
  };
  for (const Case& c : cases) {
    page_->events.clear();
    answer(c.ret, c.value);
    EXPECT_EQ(page_->eventNames(), c.events) << c.what;
    EXPECT_TRUE(window_->installerPath().isEmpty()) << c.what;
  }
  EXPECT_EQ(page_->events.value(0).payload,
            (QVariantMap{{"errorInterface", "getUpgrade"}, {"errorCode", 1003}, {"errorMessage", QString::fromUtf8("服务繁忙")}}));
  answer(0, R"({"needUpgrade":0})");

  // Forced, over the network: the description reaches the page, the installer goes to the data folder.
  service().api->setReply("/tidal-bayhall/basic/upgrade", {0, "", ClientUpdate::upgradeData(base, "setup.bin", 1, "新版本 2.1")});
  page_->events.clear();
  LUMLiveNetMgr::instance()->checkUpgrade(2);
  ASSERT_TRUE(processEventsUntil([&] { return !page_->events.isEmpty(); }));
  EXPECT_EQ(page_->eventNames(), QStringList{"jsNeedUpdate"});
  EXPECT_EQ(page_->events[0].payload, (QVariantMap{{"isNeed", 1}, {"versionDesc", QString::fromUtf8("新版本 2.1")}}));
  EXPECT_EQ(window_->installerPath(), DTShellClassListDlg::installerFolder() + "setup.bin");
  EXPECT_EQ(window_->installerUrl(), QString::fromStdString(base + "/client/setup.bin"));
}

// Every installer whose signature does not verify with the trusted key is deleted with its signature,
// reported with code 7 and never started; the update stays under way.
TEST_F(ClientUpdate, AnInstallerWithoutAGoodSignatureIsDeletedAndNeverStarted) {
  using devservice::InstallerSignature;
  struct Case {
    const char* name;
    InstallerSignature signature;
    bool otherTrustedKey;
  } cases[] = {
      {"unsigned.bin", InstallerSignature::Missing, false},
      {"otherkey.bin", InstallerSignature::OtherKey, false},
      {"changed.bin", InstallerSignature::ByteChanged, false},
      {"untrusted.bin", InstallerSignature::Good, true},  // signed well, but the launcher trusts another key
  };
  for (const Case& c : cases) {
    trustKey(c.otherTrustedKey ? service().update->otherPublicKeyPem() : service().update->publicKeyPem());
    offerAndStart(c.name, c.signature);
    ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsDownloadError").isEmpty(); })) << c.name;
    EXPECT_EQ(page_->eventsNamed("jsDownloadError")[0].payload, (QVariantMap{{"errorCode", 7}})) << c.name;
    EXPECT_EQ(page_->eventNames().first(), "jsDownloadStart") << c.name;
    EXPECT_EQ(page_->events.first().payload,
              (QVariantMap{{"type", "upgrade"}, {"name", DTShellClassListDlg::installerFolder() + c.name}}));
    EXPECT_TRUE(page_->eventsNamed("jsDownloadFinish").isEmpty()) << c.name;
    const QString path = DTShellClassListDlg::installerFolder() + c.name;
    EXPECT_FALSE(QFile::exists(path)) << c.name;
    EXPECT_FALSE(QFile::exists(path + ".sig")) << c.name;
    EXPECT_FALSE(QFile::exists(path + ".args")) << c.name;
    EXPECT_TRUE(window_->isUpdating()) << c.name;
  }
  // The exit box then asks about stopping the update.
  window_->onClose();
  ASSERT_NE(window_->exitBox(), nullptr);
}

// The good installer: progress as decimal texts, the installer owner-only and started with "/s" and none
// of the launcher's descriptors, the page told, the launcher quits. The download runs inside the
// application's own event loop, so the quit the launcher asks for is seen by that loop and not taken by a
// wait of the test.
TEST_F(ClientUpdate, AWellSignedInstallerIsStartedSilentlyAndTheLauncherQuits) {
  lumtest::HeldAcrossExec held(lumtest::tempHome() + "/held-by-the-launcher.txt");
  ASSERT_TRUE(held.held());
  offerAndStart("setup.bin", devservice::InstallerSignature::Good);
  QTimer::singleShot(lumtest::waitLimit(60000), qApp, [] { QCoreApplication::exit(99); });
  ASSERT_EQ(QCoreApplication::exec(), 0) << "the launcher did not quit after starting the installer";
  ASSERT_FALSE(page_->eventsNamed("jsDownloadFinish").isEmpty());
  EXPECT_TRUE(page_->eventsNamed("jsDownloadError").isEmpty());
  const auto progress = page_->eventsNamed("jsDownloadProgress");
  ASSERT_FALSE(progress.isEmpty());
  for (const auto& event : progress) {
    EXPECT_EQ(event.payload.value("bytesReceived").type(), QVariant::String);
    EXPECT_EQ(event.payload.value("total").type(), QVariant::String);
  }
  EXPECT_EQ(page_->events.last().name, "jsDownloadFinish");
  EXPECT_EQ(page_->events.last().payload, QVariantMap());
  EXPECT_FALSE(window_->isUpdating());
  // The window's own close (the exit box) came before the quit.
  EXPECT_NE(window_->exitBox(), nullptr);

  const QString path = DTShellClassListDlg::installerFolder() + "setup.bin";
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(path + ".args"); }));
  EXPECT_EQ(QString::fromStdString(readAll((path + ".args").toStdString())), "/s\n");
  EXPECT_EQ(lumtest::readDescriptorListing((path + ".fds").toStdString()).descriptors, lumtest::detachedStreams());
}

// The answer names the installer; it lands in the installer folder, so a name of a data-folder file
// ("config.ini") neither replaces that file nor, once refused, deletes it.
TEST_F(ClientUpdate, TheInstallerNeverReplacesAFileOfTheDataFolder) {
  const QString config = ComFunction::appDataDir() + "config.ini";
  QDir().mkpath(ComFunction::appDataDir());
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("[settings]\nkept=1\n");
  file.close();
  offerAndStart("config.ini", devservice::InstallerSignature::Missing);
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsDownloadError").isEmpty(); }));
  EXPECT_EQ(window_->installerPath(), DTShellClassListDlg::installerFolder() + "config.ini");
  EXPECT_FALSE(QFile::exists(window_->installerPath()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "[settings]\nkept=1\n");
}

TEST(ClientUpdateSignature, TheSignatureAddressAddsSigToThePathAndKeepsTheQuery) {
  const struct {
    const char* installer;
    const char* signature;
  } cases[] = {
      {"http://h/client/setup.bin", "http://h/client/setup.bin.sig"},
      {"https://h:8443/client/setup.bin?token=a%2Fb&e=1", "https://h:8443/client/setup.bin.sig?token=a%2Fb&e=1"},
      {"http://h/client/new%20setup.bin?t=1#part", "http://h/client/new%20setup.bin.sig?t=1#part"},
  };
  for (const auto& c : cases) EXPECT_EQ(UpgradeAnswer::signatureUrl(c.installer), c.signature) << c.installer;
}

// An installer address with a query (a download token) still has its signature found and verified.
TEST_F(ClientUpdate, AnInstallerAddressWithAQueryStillVerifies) {
  offerAndStart("tokened.bin", devservice::InstallerSignature::Good, "token=abc&expires=99");
  QTimer::singleShot(lumtest::waitLimit(60000), qApp, [] { QCoreApplication::exit(99); });
  ASSERT_EQ(QCoreApplication::exec(), 0) << "the launcher did not quit after starting the installer";
  EXPECT_TRUE(page_->eventsNamed("jsDownloadError").isEmpty());
  ASSERT_FALSE(page_->eventsNamed("jsDownloadFinish").isEmpty());
  const auto signatures = service().server.requests("/client/tokened.bin.sig");
  ASSERT_EQ(signatures.size(), 1u);
  EXPECT_EQ(signatures[0].query, "token=abc&expires=99");
}

// Without an address the download manager refuses at once; the page hears the start, then the error.
TEST_F(ClientUpdate, AnEmptyAddressGivesTheStartAndThenTheError) {
  answer(0, R"({"needUpgrade":1,"isForce":1,"clientName":"setup.bin","clientUrl":"","versionDesc":"x"})");
  page_->events.clear();
  QMetaObject::invokeMethod(window_->pageBridge(), "onStartDownNewSteup");
  ASSERT_EQ(page_->eventNames(), (QStringList{"jsDownloadStart", "jsDownloadError"}));
  EXPECT_EQ(page_->events[1].payload, (QVariantMap{{"errorCode", -1}}));
  EXPECT_TRUE(window_->isUpdating());
}

TEST_F(ClientUpdate, TheKeyShippedBesideTheProgramServesUnlessTheRegistryNamesAnother) {
  EXPECT_EQ(DTShellClassListDlg::updateKeyFile(), QString::fromStdString(lumtest::tempHome() + "/trusted.pem"));
  platform::openRegistryKey(kProgramKey)->remove("updateKey");
  const QString shipped = DTShellClassListDlg::updateKeyFile();
  EXPECT_EQ(shipped, QCoreApplication::applicationDirPath() + "/updatekey.pem");
  QFile key(shipped);
  ASSERT_TRUE(key.open(QIODevice::ReadOnly));
  EXPECT_TRUE(key.readAll().startsWith("-----BEGIN PUBLIC KEY-----"));
  // A key file that is not an Ed25519 public key accepts nothing.
  const QString bogus = writeKey("bogus.pem", "not a key");
  const QString file = writeKey("file.bin", "payload");
  QFile signature(file + ".sig");
  ASSERT_TRUE(signature.open(QIODevice::WriteOnly));
  signature.write(QByteArray::fromStdString(service().update->sign("payload")));
  signature.close();
  EXPECT_TRUE(DTShellClassListDlg::checkFileSigner(file, writeKey("good.pem", service().update->publicKeyPem())));
  EXPECT_FALSE(DTShellClassListDlg::checkFileSigner(file, bogus));
  EXPECT_FALSE(DTShellClassListDlg::checkFileSigner(file, shipped));
}

}  // namespace
