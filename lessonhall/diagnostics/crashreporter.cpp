/*
 * Loads the outside crash-reporter library once and installs it in two ways:
 * installProgramCrashReport for the programs' own start-up, and CrashReporter, which adds a report
 * URL, a minidump type chosen from the system's product name, an attached file and a crash
 * callback. Both reach the library's functions by ordinal through crashReportLibrary. A missing
 * install function fails the install, while the optional functions are simply skipped. The
 * process-wide g_installed flag is shared by every CrashReporter, and each destructor uninstalls.
 * At crash time the static callback adds the user's processes and the load figures to the report
 * as properties.
 */
#include "crashreporter.h"

#include "crashrpt/crashrpt.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/textconv.h"
#include "sysutil.h"

#include <atomic>
#include <cstring>

namespace {

// The built-in error-report address; the user id and the version follow.
const wchar_t kErrorReportAddress[] = L"https://errorreport.lumora.cn/voip/errorreport?type=DTClass&uid=";

// Shared by every CrashReporter object: once set, install() returns true without calling the
// library again, and any object's uninstall() or destructor removes that one installation.
std::atomic<bool> g_installed{false};

}  // namespace

platform::OrdinalLibrary& crashReportLibrary() {
  // Never unloaded: its signal handlers may stay installed until the process is gone, and a crash during
  // the exit must still find their code mapped.
  static platform::OrdinalLibrary* library = new platform::OrdinalLibrary;
  // Loading is attempted only while the library is not loaded, so a load that left it unloaded is
  // tried again on the next call.
  if (!library->loaded()) {
    library->load(platform::joinPath(platform::executableDirectory(), platform::libraryFileName("CrashRpt1403.dll")));
  }
  return *library;
}

bool installProgramCrashReport(const std::wstring& version, const std::wstring& url, QString& error) {
  auto& library = crashReportLibrary();
  crashrpt::InstallInfo info{};
  info.size = sizeof info;
  info.appName = L"DTClass";
  info.appVersion = version.c_str();
  info.url = url.c_str();
  info.flags = crashrpt::kFlagNoUserInterface | crashrpt::kFlagAutomaticHandlers;
  auto install = library.function<crashrpt::InstallFunction>(crashrpt::kOrdinalInstall);
  // A missing install function and a non-zero result both count as failure. The error text stays
  // empty when the library offers no last-error function, because the zeroed buffer reads as an
  // empty string.
  if (!install || install(&info) != 0) {
    wchar_t text[256] = {0};
    if (auto lastError = library.function<crashrpt::LastErrorWFunction>(crashrpt::kOrdinalLastErrorW)) lastError(text, 256);
    error = QString::fromWCharArray(text);
    return false;
  }
  if (auto screenshot = library.function<crashrpt::ScreenshotFunction>(crashrpt::kOrdinalScreenshot)) screenshot(8, 95);
  return true;
}

CrashReporter::CrashReporter(const std::wstring& appName, const std::wstring& version, const std::wstring& userId,
                             const std::wstring& attachmentPath)
    : m_appName(appName), m_version(version), m_userId(userId), m_attachmentPath(attachmentPath) {}

CrashReporter::~CrashReporter() { uninstall(); }

// For user id "42" and version "3.1" this gives the built-in address followed by "42&version=3.1";
// neither value is escaped.
std::wstring CrashReporter::errorReportUrl(const std::wstring& userId, const std::wstring& version) {
  return kErrorReportAddress + userId + L"&version=" + version;
}

unsigned CrashReporter::minidumpTypeFor(const QString& productName) {
  // Only the exact spellings "xp" or "XP" anywhere in the name pick 0, so "Windows XP
  // Professional" gives 0 while a name containing "Xp" gives 0x1A25.
  return productName.contains("xp") || productName.contains("XP") ? 0u : 0x1A25u;
}

bool CrashReporter::install() {
  if (g_installed) return true;
  auto& library = crashReportLibrary();
  auto installFunction = library.function<crashrpt::InstallFunction>(crashrpt::kOrdinalInstall);
  // Without the install function nothing is installed and g_installed stays false, so a later call
  // tries again.
  if (!installFunction) return false;
  const std::wstring url = errorReportUrl(m_userId, m_version);
  crashrpt::InstallInfo info{};
  info.size = sizeof info;
  info.appName = m_appName.c_str();
  info.appVersion = m_version.c_str();
  info.url = url.c_str();
  info.flags = crashrpt::kFlagAutomaticHandlers;
  info.minidumpType = minidumpTypeFor(windowsProductName());
  // A failed install leaves g_installed false. The optional steps below run only after success,
  // each one skipped when the library lacks it.
  if (installFunction(&info) != 0) return false;
  if (auto screenshot = library.function<crashrpt::ScreenshotFunction>(crashrpt::kOrdinalScreenshot)) screenshot(8, 95);
  if (auto setCallback = library.function<crashrpt::SetCrashCallbackFunction>(crashrpt::kOrdinalCrashCallback)) {
    setCallback(&CrashReporter::crashCallback, nullptr);
  }
  if (auto addFile = library.function<crashrpt::AddFileFunction>(crashrpt::kOrdinalAddFile)) {
    addFile(m_attachmentPath.c_str(), nullptr, L"TXT file", 1);
  }
  g_installed = true;
  return true;
}

bool CrashReporter::uninstall() {
  if (!g_installed) return true;
  auto uninstallFunction = crashReportLibrary().function<crashrpt::UninstallFunction>(crashrpt::kOrdinalUninstall);
  // On failure g_installed stays true, so a later uninstall() from any object tries again.
  if (!uninstallFunction || uninstallFunction() != 0) return false;
  g_installed = false;
  return true;
}

// Runs at crash time and returns 1 on every path, including when the property function is missing.
int CrashReporter::crashCallback(crashrpt::CrashCallbackInfo*) {
  auto addProperty = crashReportLibrary().function<crashrpt::AddPropertyFunction>(crashrpt::kOrdinalAddProperty);
  if (!addProperty) return 1;
  for (const auto& process : platform::userProcesses()) {
    // Each property is named by a process id in decimal and holds that process's name, converted
    // from UTF-8 to the local 8-bit code page.
    addProperty(std::to_string(process.pid).c_str(), wideToLocal8Bit(platform::utf8ToWide(process.name)).c_str());
  }
  addProperty("MemoryUsages", memoryLoadText().c_str());
  addProperty("CPUUsages", cpuUsageText().c_str());
  return 1;
}

QString windowsProductName() { return QString::fromStdString(sysutil::productNameFromRegistry()); }

std::string memoryLoadText() { return sysutil::memoryLoadPercentText(); }

std::string cpuUsageText() { return sysutil::systemCpuUsageText(); }

std::string wideToLocal8Bit(const std::wstring& text) {
  // Empty input returns at once. Otherwise the text goes from wide to UTF-8 to the local code page
  // and is cut at the first NUL.
  return text.empty() ? std::string() : platform::untilNul(platform::utf8ToLocal(platform::wideToUtf8(text)));
}

std::wstring utf8ToWideString(const std::string& text) { return platform::utf8ToWide(text); }
