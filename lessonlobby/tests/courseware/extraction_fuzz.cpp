// The archive extractor on arbitrary bytes: malformed directories, sizes that lie, entries that inflate
// without end. Writes past 4 MB fail (RLIMIT_FSIZE, SIGXFSZ ignored) as a full disk would. Whatever the
// archive, nothing may land outside the target folder, and every run ends.
#include "zipextraction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

QString sandbox;

void abortWith(const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = 4 << 20;
  setrlimit(RLIMIT_FSIZE, &limit);
  // In the working folder (the test's build folder), made afresh by each run: libFuzzer's end at the time
  // limit runs no exit handler, so the last input's files stay there rather than in the shared temp folder.
  sandbox = QDir::currentPath() + QStringLiteral("/extraction-fuzz-sandbox");
  QDir(sandbox).removeRecursively();
  QDir().mkpath(sandbox + "/box");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString box = sandbox + "/box";
  const QString archive = sandbox + "/input.zip";
  {
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) abortWith("cannot write " + archive);
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  std::atomic<bool> stop{false};
  ZipExtraction(archive, box + "/out/", stop).run([](int percent) {
    if (percent < 0 || percent > 100) abortWith(QStringLiteral("progress %1").arg(percent));
  }, [](int code, const QString&) {
    if (code > -1 || code < -8) abortWith(QStringLiteral("error code %1").arg(code));
  });
  ZipExtraction::needsExtract(archive, box + "/out/");

  // Only the target may have gained anything.
  const QStringList beside = QDir(box).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  if (!beside.isEmpty() && beside != QStringList{"out"}) abortWith("written beside the target: " + beside.join(", "));
  const QStringList outside =
      QDir(sandbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  if (outside != QStringList{"box", "input.zip"}) abortWith("written outside the target: " + outside.join(", "));
  for (QDirIterator it(box + "/out", QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    if (it.next(), it.fileInfo().isSymLink()) abortWith("a link was made: " + it.filePath());
  }
  QDir(box + "/out").removeRecursively();
  return 0;
}
