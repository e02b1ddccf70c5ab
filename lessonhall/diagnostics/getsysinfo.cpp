/*
 * Gathers processor, memory, operating-system, audio and network facts through the platform layer
 * and Qt, reading the system afresh on every call. Only processCpuUsage keeps state across calls:
 * a process-wide baseline behind a mutex, so each call measures the interval since the previous
 * call from any instance. systemInfoText and systemInfoJson call the individual getters and
 * combine their results into a logged text report or a JSON object. Both call processCpuUsage, so
 * they move that shared baseline too.
 */
#include "getsysinfo.h"

#include "logline.h"
#include "platform/netadapters.h"
#include "platform/sysfacts.h"

#include <QAudioDeviceInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QVersionNumber>

#include <cerrno>
#include <mutex>

namespace {

// The baseline of processCpuUsage, shared by every instance of the process.
struct CpuBaseline {
  // Guards all three fields below, because any thread may call processCpuUsage on any instance.
  std::mutex mutex;
  // Process CPU time at the previous call; 0 means no baseline has been taken yet.
  uint64_t previousTime = 0;  // 100-ns units
  // Monotonic clock reading taken together with previousTime, so each interval has matching ends.
  uint64_t previousTick = 0;  // ms
  // Read once from processorInfo on the first call, then reused as the divisor that spreads usage
  // over all processors.
  int processors = 0;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe; all
// instances share this one baseline.
CpuBaseline& cpuBaseline() {
  static CpuBaseline baseline;
  return baseline;
}

// Maps Qt's names for the architecture the program was built for, not the running machine. Any
// other name gives an empty suffix, so systemVersion then ends with a blank.
QString architectureSuffix() {
  const QString arch = QSysInfo::buildCpuArchitecture();
  if (arch == "i386") return "(X86)";
  if (arch == "x86_64") return "(X64)";
  if (arch == "arm") return "(ARM)";
  if (arch == "ia64") return "(Intel Itanium-based)";
  return QString();
}

// Fills %1..%N of a template in one pass, so a value that itself contains a place marker stays as it is.
QString fillTemplate(const QString& pattern, const QStringList& values) {
  // The regular expression's \d+ is greedy, so "%12" is read as marker 12 and not as marker 1
  // followed by "2".
  static const QRegularExpression marker("%(\\d+)");
  QString out;
  int last = 0;
  auto it = marker.globalMatch(pattern);
  while (it.hasNext()) {
    auto match = it.next();
    // Example: with 13 values, "%12" takes values[11]. Marker "%0", or one above the value count,
    // is copied unchanged.
    int index = match.captured(1).toInt();
    out += pattern.mid(last, match.capturedStart() - last);
    out += index >= 1 && index <= values.size() ? values[index - 1] : match.captured(0);
    last = match.capturedEnd();
  }
  // Adds any text after the last marker; a pattern with no markers comes back whole.
  return out + pattern.mid(last);
}

}  // namespace

GetSysInfo::GetSysInfo(QObject* parent) : QObject(parent) {}

// Caches the name in m_cpuName and also returns it; nothing in this file reads the cached copy
// again.
QString GetSysInfo::cpuName() {
  std::string name = platform::processorInfo().name;
  m_cpuName = name.empty() ? QString::number(102400) : QString::fromStdString(name);
  return m_cpuName;
}

// Example: 2 processors, 500 ms between calls, 5,000,000 units of CPU time, giving 5e6 × 100 / 500
// / 10000 / 2 = 50 percent.
double GetSysInfo::processCpuUsage() {
  CpuBaseline& baseline = cpuBaseline();
  std::lock_guard<std::mutex> lock(baseline.mutex);
  // Counted once and kept in the shared baseline, so later calls skip the processor query.
  if (baseline.processors == 0) baseline.processors = platform::processorInfo().count;
  const uint64_t now = platform::processCpuTime100ns();
  const uint64_t tick = platform::monotonicMillis();
  // The first call in the process only records the baseline and reports 0.
  if (baseline.previousTime == 0) {
    baseline.previousTime = now;
    baseline.previousTick = tick;
    return 0.0;
  }
  // With no time elapsed there is no rate yet: the baseline stays so the next call covers the interval.
  if (tick == baseline.previousTick) return 0.0;
  // CPU time is in 100-ns units and the tick is in ms, and one ms holds 10000 units. Multiplying
  // by 100 and dividing by 10000 therefore turns the ratio into a percentage.
  double usage = static_cast<double>(static_cast<int64_t>((now - baseline.previousTime) * 100)) /
                 static_cast<double>(tick - baseline.previousTick) / 10000.0 / baseline.processors;
  // Advancing both ends together makes the next call cover only the time after this one.
  baseline.previousTime = now;
  baseline.previousTick = tick;
  return usage;
}

// Takes the first adapter in the order platform::networkAdapters lists them that has any hardware
// address, and formats it with "-" between the bytes.
QString GetSysInfo::macAddress() {
  for (const auto& adapter : platform::networkAdapters()) {
    if (!adapter.hardwareAddress.empty()) {
      return QString::fromStdString(platform::formatHardwareAddress(adapter.hardwareAddress, "-"));
    }
  }
  return QString();
}

double GetSysInfo::memoryLoad() {
  platform::MemoryStatus status;
  if (!platform::memoryStatus(status)) {
    // Only this getter logs a failure, with errno; the two memory-size getters below return 0
    // silently.
    LUM_LOG_WARNING("LUMLiveSDKMgr", "DataCaptureTimerSlot", 350) << "Get Memory Status Error:" << errno;
    return 0.0;
  }
  return status.loadPercent;
}

double GetSysInfo::availablePhysicalMemoryMB() {
  platform::MemoryStatus status;
  if (!platform::memoryStatus(status)) return 0.0;
  // Shifting right by 10 and then multiplying by 1/1024 divides by 1048576. Example: 8589934592
  // becomes 8388608, then 8192 MB.
  return static_cast<double>(static_cast<float>(status.availablePhysical >> 10) * (1.0f / 1024.0f));
}

double GetSysInfo::totalPhysicalMemoryGB() {
  platform::MemoryStatus status;
  if (!platform::memoryStatus(status)) return 0.0;
  // One more factor of 1/1024 than above, so 8589934592 bytes gives 8 GB.
  return static_cast<double>(static_cast<float>(status.totalPhysical >> 10) * (1.0f / 1024.0f) * (1.0f / 1024.0f));
}

QString GetSysInfo::systemVersion() {
  // Parsed only for the log line below; the returned text uses the raw kernel version string.
  QVersionNumber kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
  LUM_LOG_INFO("SystemInfo", "SystemVersion", 105)
      << QString("the system majorVersion:%1,the MinorVersion :%2").arg(kernel.majorVersion()).arg(kernel.minorVersion());
  // Example result shape: product name, then " 6.1.0 ", then a suffix such as "(X64)".
  QString version = QSysInfo::prettyProductName();
  version += QString(" %1 ").arg(QSysInfo::kernelVersion());
  version += architectureSuffix();
  return version;
}

// Each side is empty when Qt reports no default device of that direction, leaving just "/".
QString GetSysInfo::audioDeviceNames() {
  return QAudioDeviceInfo::defaultInputDevice().deviceName() + "/" +
         QAudioDeviceInfo::defaultOutputDevice().deviceName();
}

// Takes the first address in the order QNetworkInterface::allAddresses gives them that is IPv4 and
// not loopback.
QString GetSysInfo::localIpAddress() {
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) return address.toString();
  }
  return QHostAddress(QHostAddress::LocalHost).toString();
}

QString GetSysInfo::systemInfoText() {
  // Called first, so the shared CPU baseline advances whenever a report is built.
  const double cpuUsage = processCpuUsage();
  const platform::ProcessorInfo cpu = platform::processorInfo();
  platform::MemoryStatus memory;
  // The success result is not checked here; memoryLoad is the getter that reports failures.
  platform::memoryStatus(memory);
  const QString name = cpuName();
  const QString version = systemVersion();
  const QString audio = audioDeviceNames();

  LUM_LOG_INFO("SystemInfo", "SystemInfo", 30) << "处理器名称" << name;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 31) << "处理器个数:" << cpu.count;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 32) << "处理器类型:" << cpu.type;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 33) << "处理器等级:" << cpu.level;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 34) << "处理器版本:" << cpu.revision;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 38) << "物理内存使用率:" << memory.loadPercent;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 39) << "物理内存总量:" << memory.totalPhysical;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 40) << "可用的物理内存:" << memory.availablePhysical;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 41) << "虚拟内存总量:" << memory.totalVirtual;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 42) << "可用的虚拟内存:" << memory.availableVirtual;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 43) << "操作系统名称:" << version;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 44) << "当前进程CPU占用率:" << cpuUsage;
  LUM_LOG_INFO("SystemInfo", "SystemInfo", 46) << "默认音频设备名称" << audio;

  // Marker numbers follow the value list below, not their order in the text: %12 is the processor
  // name and %13 is CPU usage.
  static const QString pattern =
      "CPU:处理器名称：%12，处理器个数:%1,处理器类型:%2,处理器等级:%3,处理器版本:%4.RAM:物理内存使用率:%5,"
      "物理内存总量:%6,可用的物理内存:%7,虚拟内存总量:%8,可用的虚拟内存:%9.操作系统:%10，音频设备:%11,"
      "当前进程CPU使用率:%13";
  // Memory values are shifted right by 20 bits, dividing them by 1048576. The list order must
  // match the marker numbers in the pattern.
  return fillTemplate(pattern, {
                                   QString::number(cpu.count),
                                   QString::number(cpu.type),
                                   QString::number(cpu.level),
                                   QString::number(cpu.revision),
                                   QString::number(memory.loadPercent),
                                   QString::number(memory.totalPhysical >> 20),
                                   QString::number(memory.availablePhysical >> 20),
                                   QString::number(memory.totalVirtual >> 20),
                                   QString::number(memory.availableVirtual >> 20),
                                   version,
                                   audio,
                                   name,
                                   QString::number(cpuUsage),
                               });
}

QJsonObject GetSysInfo::systemInfoJson() {
  // Truncated toward zero, so 49.9 percent is sent as 49.
  const int cpuUsage = static_cast<int>(processCpuUsage());
  const platform::ProcessorInfo cpu = platform::processorInfo();
  platform::MemoryStatus memory;
  platform::memoryStatus(memory);
  QJsonObject json;
  json.insert("cpuName", cpuName());
  json.insert("cpuCount", QString::number(cpu.count));
  json.insert("cpuType", QString::number(cpu.type));
  json.insert("cpuVersion", QString::number(cpu.revision));
  json.insert("cpuGrade", QString::number(cpu.level));
  json.insert("physicalMemoryUse", QString::number(memory.loadPercent));
  json.insert("allPhysicalMemory", QString::number(memory.totalPhysical / 1024 / 1024));
  json.insert("canUsePhysicalMemory", QString::number(memory.availablePhysical / 1024 / 1024));
  json.insert("allVirtualMemory", QString::number(memory.totalVirtual / 1024 / 1024));
  json.insert("canUseVirtualMemory", QString::number(memory.availableVirtual / 1024 / 1024));
  json.insert("SystemVersion", systemVersion());
  // The only value inserted as a JSON number; every other numeric field is inserted as a string.
  json.insert("CpuUseRate", cpuUsage);
  json.insert("mac", macAddress());
  json.insert("ip", localIpAddress());
  return json;
}
