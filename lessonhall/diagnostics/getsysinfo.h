#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// Facts about the machine for logs, status reports and requests. Every operation reads the system afresh;
// objects live for one question.
class GetSysInfo : public QObject {
  Q_OBJECT

 public:
  explicit GetSysInfo(QObject* parent = nullptr);

  // The processor's model name; "102400" when the system names none.
  QString cpuName();
  // CPU usage of this process in percent of all processors since the previous call by anyone; 0 on the
  // first call of the process.
  double processCpuUsage();
  // Hardware address of the first adapter that has one, "XX-XX-..."; empty when none.
  QString macAddress();
  double memoryLoad();
  double availablePhysicalMemoryMB();
  double totalPhysicalMemoryGB();
  // Operating system name, build and architecture, e.g. "Debian GNU/Linux 12 (bookworm) 6.1.0 (X64)".
  QString systemVersion();
  // Default audio input device name, "/", default audio output device name.
  QString audioDeviceNames();
  // First IPv4 address that is not loopback; "127.0.0.1" when there is none.
  QString localIpAddress();
  // The Chinese text report, after logging every fact.
  QString systemInfoText();
  QJsonObject systemInfoJson();

 private:
  QString m_cpuName;
};
