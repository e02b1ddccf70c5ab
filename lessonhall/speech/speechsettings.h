#pragma once

#include <string>

// Where the speech services are and the keys they share with the client: values under the program's
// registry key (HKCU\Software\Lumora\dtclass), each with a built-in default when absent or empty.
namespace speechsettings {

// "speechEvaluationUrl": the evaluation WebSocket ("ws://" or "wss://" host + "/gop2/ws/speech").
std::string evaluationUrl();
// "speechRecognitionUrl": the recognition service (host + "/audio2words/dynamic/recognize").
std::string recognitionUrl();
// "speechEvaluationKey": the 16-character key of the evaluation login; a value of another length is not
// used (the default is).
std::string evaluationKey();
// "ssoundAppKey" and "ssoundSecretKey": the evaluation SDK's application and secret keys.
std::string ssoundAppKey();
std::string ssoundSecretKey();

}  // namespace speechsettings
