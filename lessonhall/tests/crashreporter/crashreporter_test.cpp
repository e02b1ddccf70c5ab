/*
 * Tests the crash reporter wrapper: its report URL, and the minidump type it picks from the OS
 * product name. Two wrappers installed in one process must both uninstall cleanly. A failed
 * install must leave the library's last error text, and unknown ordinals and unsuitable libraries
 * must be refused. A child killed by SIGSEGV must leave one report folder holding an INI info
 * file, a copy of the attachment and a stack text. Every case runs in a home of its own, because
 * the reporter writes below it.
 */
#include "crashreporter.h"
#include "crashrpt/crashrpt.h"
#include "platform/process.h"
#include "casehome.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The cases write below the home (reports, a folder blocked by a file, log files) and expect it as a fresh
// account has it: each has one of its own.
[[maybe_unused]] const bool kOwnHomes = lumtest::giveEachCaseItsOwnHome();

// The running case's own home.
QString home() { return QDir::homePath(); }

// Returns an empty array when the file is missing, since the failed open is ignored and reading an
// unopened file yields nothing.
QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// minidumpTypeFor returns 0 only for product names of Windows XP, matched without regard to case.
// A name that is just "Xp" does not count, and every other product, Linux included, gets the same
// nonzero type.
TEST(CrashReporter, UrlAndMinidumpType) {
  EXPECT_EQ(CrashReporter::errorReportUrl(L"42", L"1.2"),
            L"https://errorreport.lumora.cn/voip/errorreport?type=DTClass&uid=42&version=1.2");
  struct Case {
    QString product;
    unsigned type;
  } cases[] = {{"Windows XP Professional", 0}, {"windows xp", 0}, {"Windows 10 Pro", 0x1A25},
               {"Debian GNU/Linux 12 (bookworm)", 0x1A25}, {"Xp", 0x1A25}};
  for (const auto& c : cases) EXPECT_EQ(CrashReporter::minidumpTypeFor(c.product), c.type) << c.product.toStdString();
}

TEST(CrashReporter, InstallOnceUninstallOnce) {
  ASSERT_TRUE(crashReportLibrary().loaded()) << crashReportLibrary().errorText();
  CrashReporter first(L"DTClass", L"1", L"7", L"");
  CrashReporter second(L"DTClass", L"1", L"7", L"");
  EXPECT_TRUE(first.install());
  // Already installed for the process: no second call into the reporter.
  EXPECT_TRUE(second.install());
  EXPECT_TRUE(second.uninstall());
  EXPECT_TRUE(first.uninstall());
  auto uninstall = crashReportLibrary().function<crashrpt::UninstallFunction>(crashrpt::kOrdinalUninstall);
  ASSERT_NE(uninstall, nullptr);
  EXPECT_NE(uninstall(), 0);  // nothing left installed
}

TEST(CrashReporter, InstallFailureLeavesTheLastErrorText) {
  // The report folder cannot be made when a file stands where the data folder should be.
  QString base = home() + "/.local/share/" + QCoreApplication::applicationName();
  QDir().mkpath(base);
  QFile blocker(base + "/DTClass");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  CrashReporter reporter(L"DTClass", L"1", L"7", L"");
  EXPECT_FALSE(reporter.install());
  auto lastError = crashReportLibrary().function<crashrpt::LastErrorWFunction>(crashrpt::kOrdinalLastErrorW);
  ASSERT_NE(lastError, nullptr);
  wchar_t text[256];
  // lastError fills the buffer and returns a positive length once a message is stored. Here the
  // text must name the report folder.
  EXPECT_GT(lastError(text, 256), 0);
  EXPECT_NE(std::wstring(text).find(L"report folder"), std::wstring::npos);
  EXPECT_TRUE(reporter.uninstall());  // never installed: nothing to undo
}

TEST(CrashReporter, UnknownOrdinalsAndRelativePathsAreRefused) {
  // This ordinal is not one the loader resolves, so no function pointer comes back.
  EXPECT_EQ(crashReportLibrary().function(8), nullptr);
  platform::OrdinalLibrary relative;
  // A bare file name is refused outright. A real library that lacks the expected ordinal exports
  // fails to load with an error text mentioning ordinals.
  EXPECT_FALSE(relative.load("libCrashRpt1403.so"));
  platform::OrdinalLibrary plain;
  EXPECT_FALSE(plain.load("/lib/x86_64-linux-gnu/libz.so.1"));
  EXPECT_NE(plain.errorText().find("ordinal"), std::string::npos);
}

TEST(CrashReporter, CrashedChildLeavesAReport) {
  const QString attachment = home() + "/attached.txt";
  {
    QFile file(attachment);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("last words\n");
  }
  platform::StartOptions options;
  // The child's own crash handling, not the sanitizers', must see the signal.
  options.environment = {{"ASAN_OPTIONS",
                          "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
                          "detect_leaks=0:allow_user_segv_handler=1:verify_asan_link_order=0"}};
  // The helper installs the reporter with the attachment and then raises SIGSEGV. It must finish
  // within 30000 ms and end by that signal.
  auto result = platform::runProcess(lumtest::binaryDir() + "/lum_crashchild", {attachment.toStdString()}, 30000,
                                     options);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.signal, SIGSEGV);

  QDir crash(home() + "/.local/share/DTClass/crash");
  QStringList reports = crash.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  // Exactly one report folder may exist, which the fresh home of this case guarantees before the
  // run.
  ASSERT_EQ(reports.size(), 1) << crash.path().toStdString();
  const QString folder = crash.filePath(reports[0]);
  EXPECT_TRUE(reports[0].startsWith("DTClass_"));

  QSettings info(folder + "/crashinfo.txt", QSettings::IniFormat);
  EXPECT_EQ(info.value("Crash/Application").toString(), "DTClass");
  EXPECT_EQ(info.value("Crash/Version").toString(), "2.0.6");
  EXPECT_EQ(info.value("Crash/ReportUrl").toString(),
            "https://errorreport.lumora.cn/voip/errorreport?type=DTClass&uid=4242&version=2.0.6");
  // The signal entry starts with 11, SIGSEGV's number on Linux.
  EXPECT_TRUE(info.value("Crash/Signal").toString().startsWith("11"));
  EXPECT_EQ(info.value("Crash/MinidumpType").toUInt(), 0x1A25u);
  EXPECT_EQ(info.value("Crash/Screenshot").toStringList().join(","), "8,95");
  const QString pid = info.value("Crash/Process").toString();
  ASSERT_FALSE(pid.isEmpty());
  // The process name is stored under the pid that Crash/Process records.
  EXPECT_EQ(info.value("Properties/" + pid).toString(), "lum_crashchild");
  bool numeric = false;
  // Memory and CPU usage are stored as integer text. Only that they parse is checked, since their
  // values vary from run to run.
  int memory = info.value("Properties/MemoryUsages").toString().toInt(&numeric);
  EXPECT_TRUE(numeric);
  EXPECT_GE(memory, 0);
  info.value("Properties/CPUUsages").toString().toInt(&numeric);
  EXPECT_TRUE(numeric);
  // The attachment is listed under its file name as a text file and copied into the report folder
  // byte for byte.
  EXPECT_EQ(info.value("Files/attached.txt").toString(), "TXT file");
  EXPECT_EQ(readAll(folder + "/attached.txt"), "last words\n");
  EXPECT_FALSE(readAll(folder + "/stack.txt").isEmpty());
}

}  // namespace
