#include "uploadanswer.h"
#include "uploadheaders.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The header service's answers, read as LogShipService reads them: any bytes, never a crash; the PUT's
// headers never carry a line break or NUL, have a name, and only a web address is used.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const UploadHeaderAnswer answer =
      readUploadHeaderAnswer(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  const RawHeaderList headers = uploadHeaders(answer.header);
  for (const auto& header : headers) {
    if (header.first.isEmpty()) __builtin_trap();
    for (const QByteArray* text : {&header.first, &header.second}) {
      if (text->contains('\r') || text->contains('\n') || text->contains('\0')) __builtin_trap();
    }
  }
  if (isWebAddress(answer.uploadUrl)) {
    const QString scheme = answer.uploadUrl.left(answer.uploadUrl.indexOf(':')).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) __builtin_trap();
  }
  return 0;
}
