// Test helper: crashchild ATTACHMENT installs the crash reporter with ATTACHMENT as its text file and then
// dies of SIGSEGV. Exits 3 when the install fails.
#include "crashreporter.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("LessonHall");
  if (argc < 2) return 2;
  CrashReporter reporter(L"DTClass", L"2.0.6", L"4242", QString::fromLocal8Bit(argv[1]).toStdWString());
  if (!reporter.install()) return 3;
  std::raise(SIGSEGV);
  return 0;
}
