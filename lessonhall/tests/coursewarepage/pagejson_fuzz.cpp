#include "pageeventdata.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Texts the courseware page hands over (commands, stage entries), read as the classroom reads them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  coursewarepage::commandDataText(text);
  const coursewarepage::StageEntries entries = coursewarepage::readStageEntries({text, QString(), text});
  if (entries.objects.size() != entries.userIds.size()) __builtin_trap();
  return 0;
}
