/*
 * Checks the machine-report, network-adapter, CPU-usage and screen-scaling helpers, partly against
 * the real host and partly against adapter lists injected through setAdapterSource. Injected lists
 * are built with adapter(), which fills every field the reports read, so a test controls only
 * type, operational state, IP and hardware address. MessageCapture collects log lines, and tests
 * count lines with a given prefix to see what was logged. The CPU test relies on burnCpu spending
 * real time between two samples.
 */
#include "comfunction.h"
#include "cpuusagecounter.h"
#include "getnettypeinfo.h"
#include "getsysinfo.h"
#include "messagecapture.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <net/if.h>
#include <new>
#include <system_error>
#include <thread>

namespace {

using lumtest::MessageCapture;

// Spins for ms milliseconds of steady-clock time; the volatile sink keeps the loop from being
// optimized away, so CPU time really accrues between two counter samples.
void burnCpu(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  volatile double sink = 0;
  while (std::chrono::steady_clock::now() < end) sink = sink + 1.0;
}

// comboIndex is always index minus one, so adapter(2, ...) reports ComboIndex "1"; name and
// description are both "if2". The default hardware address is the one macList is expected to show
// as "02:11:22:33:44:55".
platform::NetworkAdapter adapter(int index, int type, bool up, const std::string& ip = "10.0.0.2",
                                 std::vector<uint8_t> mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}) {
  platform::NetworkAdapter a;
  a.index = index;
  a.comboIndex = index - 1;
  a.name = "if" + std::to_string(index);
  a.description = a.name;
  a.type = type;
  a.operational = up;
  a.ipAddress = ip;
  a.hardwareAddress = std::move(mac);
  return a;
}

// Values differ per host, so only non-emptiness, ranges and formats are checked.
TEST(GetSysInfo, FactsOfThisMachine) {
  GetSysInfo info;
  EXPECT_FALSE(info.cpuName().isEmpty());
  double load = info.memoryLoad();
  EXPECT_GE(load, 0.0);
  EXPECT_LE(load, 100.0);
  EXPECT_GT(info.availablePhysicalMemoryMB(), 0.0);
  EXPECT_GT(info.totalPhysicalMemoryGB(), 0.0);
  // The " (X64)" suffix is required only on x86_64 builds.
  if (QSysInfo::buildCpuArchitecture() == "x86_64") {
    EXPECT_TRUE(info.systemVersion().endsWith(" (X64)"));
  }
  EXPECT_TRUE(info.audioDeviceNames().contains('/'));
  QString ip = info.localIpAddress();
  EXPECT_FALSE(ip.isEmpty());
  QString mac = info.macAddress();
  // A host may have no hardware address; when there is one it must be uppercase hex pairs joined
  // by '-', such as "02-11-22-33-44-55".
  if (!mac.isEmpty()) {
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{2}-)+[0-9A-F]{2}$").match(mac).hasMatch()) << mac.toStdString();
  }
}

// No "%<digit>" may remain, so every QString::arg marker was filled, and the processor count must
// equal std::thread::hardware_concurrency. The same count line must also appear among the captured
// log messages under its class and function tags.
TEST(GetSysInfo, TextReportFillsEveryPlaceMarker) {
  MessageCapture capture;
  QString text = GetSysInfo().systemInfoText();
  EXPECT_TRUE(text.startsWith("CPU:处理器名称：")) << text.toStdString();
  EXPECT_FALSE(QRegularExpression("%\\d").match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(text.contains(QString("处理器个数:%1,").arg(std::thread::hardware_concurrency())));
  const QStringList& logged = MessageCapture::messages();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                          [](const QString& m) { return m.startsWith("[ SystemInfo ][ SystemInfo ] 31 处理器个数:"); }));
}

// QJsonObject::keys() returns keys sorted, so the expected list is sorted before an exact
// comparison, which fails on any extra or missing key. CpuUseRate must be a number, while cpuCount
// is a string.
TEST(GetSysInfo, JsonReportKeys) {
  QJsonObject json = GetSysInfo().systemInfoJson();
  QStringList keys = json.keys();
  QStringList expected = {"cpuName",          "cpuCount",          "cpuType",           "cpuVersion",
                          "cpuGrade",         "physicalMemoryUse", "allPhysicalMemory", "canUsePhysicalMemory",
                          "allVirtualMemory", "canUseVirtualMemory", "SystemVersion",   "CpuUseRate",
                          "mac",              "ip"};
  expected.sort();
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(json.value("CpuUseRate").isDouble());
  EXPECT_TRUE(json.value("cpuCount").isString());
}

// networkType gives 0 for nothing, 1 wired, 2 wireless, 3 both. Per the table, type 6 and type 23
// count as wired, types 71 and 53 as 2, and adapters that are not operational are skipped. Each
// case asks twice: the second answer must match, so what one call collects may not carry into the
// next.
TEST(GetNetTypeInfo, ClassifiesAdapterKinds) {
  struct Case {
    const char* name;
    std::vector<platform::NetworkAdapter> adapters;
    int type;
  } cases[] = {
      {"none", {}, 0},
      {"wiredOnly", {adapter(2, 6, true)}, 1},
      {"wifiOnly", {adapter(2, 71, true)}, 2},
      {"wiredAndWifi", {adapter(2, 6, true), adapter(3, 71, true)}, 3},
      {"unknownVirtualOnly", {adapter(2, 53, true)}, 2},
      {"pppCountsAsWired", {adapter(2, 23, true)}, 1},
      {"disconnectedIgnored", {adapter(2, 6, false), adapter(3, 71, true)}, 2},
      {"nothingConnected", {adapter(2, 6, false)}, 0},
  };
  for (const auto& c : cases) {
    GetNetTypeInfo info;
    auto adapters = c.adapters;
    // The source returns a fresh copy on each call, so every refresh sees the same list.
    info.setAdapterSource([adapters] { return adapters; });
    EXPECT_EQ(info.networkType(), c.type) << c.name;
    EXPECT_EQ(info.networkType(), c.type) << c.name << " (lists cleared between questions)";
  }
  // A name list holding only "ethernet" classifies as 2.
  EXPECT_EQ(GetNetTypeInfo::classify({"ethernet"}), 2);
}

TEST(GetNetTypeInfo, InformationTextAndAddresses) {
  GetNetTypeInfo info;
  info.setAdapterSource([] {
    return std::vector<platform::NetworkAdapter>{adapter(2, 6, true), adapter(3, 71, true, "0.0.0.0"),
                                                 adapter(4, 6, false)};
  });
  QStringList macs = info.macList();
  EXPECT_EQ(macs, QStringList{"02:11:22:33:44:55"});
  QJsonObject text = QJsonDocument::fromJson(info.netInfoText().toUtf8()).object();
  auto list = text.value("netList").toArray();
  ASSERT_EQ(list.size(), 2);
  QJsonObject first = list[0].toObject();
  EXPECT_EQ(first.value("Type").toString(), "Ethernet");
  EXPECT_EQ(first.value("Index").toString(), "2");
  EXPECT_EQ(first.value("ComboIndex").toString(), "1");
  EXPECT_EQ(first.value("IP Address").toString(), "10.0.0.2");
  EXPECT_EQ(list[1].toObject().value("Type").toString(), "Wifi");
  EXPECT_EQ(list[1].toObject().value("IP Address").toString(), "0.0.0.0");
}

// A second refresh with an unchanged list must not log the 179 line again; a new object logs it
// once more, so what was last logged is remembered per instance. The capture is not cleared in
// between, which is why the count reaches 2.
TEST(GetNetTypeInfo, SameAdaptersLoggedOnce) {
  MessageCapture capture;
  MessageCapture::clear();
  GetNetTypeInfo info;
  info.setAdapterSource([] { return std::vector<platform::NetworkAdapter>{adapter(2, 6, true)}; });
  info.refresh();
  info.refresh();
  int logged = 0;
  for (const QString& m : MessageCapture::messages()) logged += m.startsWith("[ GetNetTypeInfo ][ updataNetInfo ] 179") ? 1 : 0;
  EXPECT_EQ(logged, 1);
  GetNetTypeInfo fresh;
  fresh.setAdapterSource([] { return std::vector<platform::NetworkAdapter>{adapter(2, 6, true)}; });
  fresh.refresh();
  logged = 0;
  for (const QString& m : MessageCapture::messages()) logged += m.startsWith("[ GetNetTypeInfo ][ updataNetInfo ] 179") ? 1 : 0;
  EXPECT_EQ(logged, 2);
}

TEST(GetNetTypeInfo, RealAdaptersNeverIncludeLoopback) {
  // The machine's loopback interface exists; the adapters read from the system leave it out.
  const unsigned loopback = if_nametoindex("lo");
  // if_nametoindex returns 0 when no interface has that name, so the test needs an interface named
  // "lo".
  ASSERT_NE(loopback, 0u);
  for (const auto& adapter : platform::networkAdapters()) {
    EXPECT_NE(adapter.index, static_cast<int>(loopback)) << adapter.name;
    EXPECT_NE(adapter.name, "lo");
  }
  MessageCapture capture;
  MessageCapture::clear();
  GetNetTypeInfo info;
  // Asking about the loopback index gives false and logs that no interface has that index.
  EXPECT_FALSE(info.isAdapterOperational(static_cast<int>(loopback)));
  EXPECT_TRUE(MessageCapture::saw("no interface with index " + QString::number(loopback)));
  info.networkType();
  EXPECT_FALSE(info.typeNames().contains("Lookback"));
}

// "current address" appears only for an adapter whose currentAddress is set.
TEST(GetNetTypeInfo, CurrentAddressAndFailuresToReadTheAdapters) {
  GetNetTypeInfo info;
  info.setAdapterSource([] {
    auto withAddress = adapter(2, 6, true);
    withAddress.currentAddress = "10.0.0.2";
    return std::vector<platform::NetworkAdapter>{withAddress, adapter(3, 71, true, "0.0.0.0")};
  });
  auto list = QJsonDocument::fromJson(info.netInfoText().toUtf8()).object().value("netList").toArray();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject().value("current address").toString(), "10.0.0.2");
  EXPECT_FALSE(list[1].toObject().contains("current address"));  // only when the adapter has one
  const QString good = info.netInfoText();

  // The list cannot be read: the error is told and the list is empty.
  info.setAdapterSource([]() -> std::vector<platform::NetworkAdapter> {
    // A system_error while reading puts its code into errMsg and leaves an empty list, network
    // type 0, and no operational adapter.
    throw std::system_error(EACCES, std::generic_category());
  });
  const QString failedText = info.netInfoText();
  QJsonObject failed = QJsonDocument::fromJson(failedText.toUtf8()).object();
  EXPECT_EQ(failed.value("errMsg").toString(), QString("GetAdaptersInfo failed with error: %1\n").arg(EACCES));
  EXPECT_EQ(failed.value("netList").toArray().size(), 0);
  EXPECT_EQ(info.networkType(), 0);
  EXPECT_FALSE(info.isAdapterOperational(2));

  // No memory for the list: nothing is stored.
  info.setAdapterSource([]() -> std::vector<platform::NetworkAdapter> { throw std::bad_alloc(); });
  // After bad_alloc the text equals the previous failure's text, which still differs from the good
  // report.
  EXPECT_EQ(info.netInfoText(), failedText);
  EXPECT_NE(failedText, good);
}

// Before open, sample() gives 0. The first sample after open gives -1, and lastValue is -1,
// because a rate needs two collections. After 100 ms of busy work the next sample lies in 0..100.
// After close it gives 0 again.
TEST(CpuUsageCounter, NeedsTwoCollections) {
  CpuUsageCounter counter;
  EXPECT_EQ(counter.sample(), 0.0);
  EXPECT_EQ(counter.lastValue, 0);
  ASSERT_TRUE(counter.open());
  EXPECT_EQ(counter.sample(), -1.0);
  EXPECT_EQ(counter.lastValue, -1);
  burnCpu(100);
  double value = counter.sample();
  EXPECT_GE(value, 0.0);
  EXPECT_LE(value, 100.0);
  counter.close();
  EXPECT_EQ(counter.sample(), 0.0);
}

// The design size is 1366 wide and 728 high: scaledWidth(1366) is the whole available width, and
// scaledHeight(100) on a 1456-pixel-high area is 200.
TEST(ScreenSizes, DesignSizesScaleToTheAvailableArea) {
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_DOUBLE_EQ(ComFunction::scaledWidth(1366), area.width());
  EXPECT_DOUBLE_EQ(ComFunction::scaledHeight(100), 100.0 * area.height() / 728.0);
}

}  // namespace
