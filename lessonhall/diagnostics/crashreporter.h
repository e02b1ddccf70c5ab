#pragma once

#include "platform/ordinallibrary.h"

#include <QString>
#include <string>

namespace crashrpt {
struct CrashCallbackInfo;
}

// The outside crash reporter, loaded once per process from beside the executable. The programs'
// start-up reaches it directly as well (install, last error text, screenshot option, uninstall).
platform::OrdinalLibrary& crashReportLibrary();

// The programs' own start-up install: application "DTClass", no user interface, automatic handlers, and a
// screenshot of the whole desktop at quality 95 once installed. On failure `error` gets the reporter's
// last error text.
bool installProgramCrashReport(const std::wstring& version, const std::wstring& url, QString& error);

// Installs the crash reporter for the process with an error-report URL made of the built-in address, a
// user id and a version, a screenshot option, one attached text file, and a crash callback that adds the
// running processes, the memory load and the CPU usage to the report.
class CrashReporter {
 public:
  CrashReporter(const std::wstring& appName, const std::wstring& version, const std::wstring& userId,
                const std::wstring& attachmentPath);
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  bool install();
  bool uninstall();
  static int crashCallback(crashrpt::CrashCallbackInfo* info);

  // The error-report URL for a user id and version.
  static std::wstring errorReportUrl(const std::wstring& userId, const std::wstring& version);
  // 0x1A25, or 0 (the reporter's default) on a system whose product name says XP.
  static unsigned minidumpTypeFor(const QString& productName);

 private:
  std::wstring m_appName;
  std::wstring m_version;
  std::wstring m_userId;
  std::wstring m_attachmentPath;
};

QString windowsProductName();
std::string memoryLoadText();
std::string cpuUsageText();
std::string wideToLocal8Bit(const std::wstring& text);
std::wstring utf8ToWideString(const std::string& text);
