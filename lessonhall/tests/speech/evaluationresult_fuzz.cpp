#include "evaluationresult.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// The evaluation service's answers, read as the client reads them: any bytes, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const EvaluationResult result = EvaluationResult::read(text);
  if (result.hasScore && !result.final) __builtin_trap();
  return 0;
}
