#include "upgradeanswer.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>

// The update answers, read as the launcher reads them: any bytes, never a crash; a name taken for the
// installer stays one plain file name, and its signature's address is the installer's with ".sig".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UpgradeAnswer answer;
  if (!UpgradeAnswer::read(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), answer)) return 0;
  if (UpgradeAnswer::isPlainFileName(answer.clientName) &&
      (answer.clientName.contains('/') || answer.clientName.contains('\\') || answer.clientName == "..")) {
    __builtin_trap();
  }
  const QString signature = UpgradeAnswer::signatureUrl(answer.clientUrl);
  const QUrl installer(answer.clientUrl);
  if (installer.isValid() && !installer.path().isEmpty() && QUrl(signature).query() != installer.query()) {
    __builtin_trap();
  }
  return 0;
}
