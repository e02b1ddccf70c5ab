/*
 * Reads each speech setting as a string under the program's registry key, opening the key anew on
 * every call. When the key or the value is missing or empty, the built-in default is used.
 */
#include "speechsettings.h"

#include "platform/registry.h"

#include <QSettings>

namespace speechsettings {

namespace {

std::string registryText(const char* name, const char* fallback) {
  const auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
  const QString value = key ? key->value(name).toString() : QString();
  return value.isEmpty() ? std::string(fallback) : value.toStdString();
}

}  // namespace

std::string evaluationUrl() { return registryText("speechEvaluationUrl", LUM_SPEECH_EVALUATION_URL); }

std::string recognitionUrl() { return registryText("speechRecognitionUrl", LUM_SPEECH_RECOGNITION_URL); }

std::string evaluationKey() {
  const std::string key = registryText("speechEvaluationKey", LUM_SPEECH_EVALUATION_KEY);
  // A 16-character value is used as it is; any other length, for example 10 characters, gives the
  // built-in key.
  return key.size() == 16 ? key : std::string(LUM_SPEECH_EVALUATION_KEY);
}

std::string ssoundAppKey() { return registryText("ssoundAppKey", LUM_SSOUND_APP_KEY); }

std::string ssoundSecretKey() { return registryText("ssoundSecretKey", LUM_SSOUND_SECRET_KEY); }

}  // namespace speechsettings
