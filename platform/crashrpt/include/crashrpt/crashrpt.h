#pragma once

#include <cstdint>

// The crash reporter library: installed once per process, it catches fatal signals and writes a report
// folder (crash description, stack, named properties, attached files) below its report folder. Callers
// load it by full path and reach its functions by ordinal (platform/ordinallibrary.h).
namespace crashrpt {

enum Ordinal : int {
  kOrdinalInstall = 7,
  kOrdinalUninstall = 9,
  kOrdinalAddFile = 15,
  kOrdinalAddProperty = 19,
  kOrdinalLastErrorW = 23,
  kOrdinalLastErrorA = 24,
  kOrdinalScreenshot = 27,
  kOrdinalCrashCallback = 29,
};

// Flags a caller may pass; the library keeps them in the report.
constexpr uint32_t kFlagAutomaticHandlers = 0x2000;
constexpr uint32_t kFlagNoUserInterface = 0x800000;

// The install record: zero-filled except what the caller sets. size must be sizeof(InstallInfo).
struct InstallInfo {
  uint16_t size;
  const wchar_t* appName;
  const wchar_t* appVersion;
  const wchar_t* emailTo;       // unused here
  const wchar_t* emailSubject;  // unused here
  const wchar_t* url;           // where reports would be sent
  const wchar_t* reserved[3];
  uint32_t flags;
  uint32_t minidumpType;
  const wchar_t* reportFolder;  // null: the shared data folder's "crash/"
};

// What the crash callback gets while a report is being made. The callback runs on the reporter's own
// thread, not in the signal handler, so it may allocate, read files and wait.
struct CrashCallbackInfo {
  uint16_t size;
  int signal;                   // the fatal signal
  const wchar_t* reportFolder;  // the folder of this report
  void* userParam;
};

// Return 1 to go on with the report, 0 to drop it.
using CrashCallback = int (*)(CrashCallbackInfo* info);

using InstallFunction = int (*)(const InstallInfo* info);
using UninstallFunction = int (*)();
using AddFileFunction = int (*)(const wchar_t* path, const wchar_t* destinationName, const wchar_t* description,
                                uint32_t flags);
using AddPropertyFunction = int (*)(const char* name, const char* value);
using LastErrorWFunction = int (*)(wchar_t* buffer, unsigned size);
using LastErrorAFunction = int (*)(char* buffer, unsigned size);
using ScreenshotFunction = int (*)(uint32_t flags, int quality);
using SetCrashCallbackFunction = int (*)(CrashCallback callback, void* userParam);

}  // namespace crashrpt
