#pragma once

#include "platform/secretmask.h"

#include <QString>

namespace platform {

// The text for a log line: every secret it names (keys, tokens, passwords) masked.
inline QString maskedForLog(const QString& text) {
  return QString::fromStdString(maskSecretsInText(text.toStdString()));
}

}  // namespace platform
