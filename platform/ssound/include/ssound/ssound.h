#pragma once

// The speech-evaluation SDK: an engine made from a JSON configuration scores one recording at a time
// against a reference text. Callers load the library by full path and reach its four functions by
// ordinal (platform/ordinallibrary.h).
//
// Messages reach the caller's callback on the engine's own thread, each one JSON object as text:
// {"sound_intensity":n} (0 to 100) for every 100 ms of audio fed, and after stop one result:
// {"tokenId":id,"refText":text,"coreType":kind,"audioMs":milliseconds received,"eof":1,"result":{...}}.
namespace ssound {

enum Ordinal : int {
  kOrdinalFeed = 40,
  kOrdinalNew = 43,
  kOrdinalStart = 45,
  kOrdinalStop = 46,
};

// The id buffer that start fills must hold this many bytes.
constexpr int kIdBufferBytes = 64;

// message: the JSON text (size bytes, also zero-terminated); the other arguments identify the evaluation.
// Returns 0.
using Callback = int (*)(const void* userData, const char* id, int type, const void* message, int size);

// The engine for a configuration (UTF-8 JSON object text); null when the text is not one.
using NewFunction = void* (*)(const char* configuration);
// Starts an evaluation by the request (JSON object text) and writes its fresh id, zero-terminated, to id.
// 0 on success; non-zero without an engine or for a malformed request. A running evaluation ends first.
using StartFunction = int (*)(void* engine, const char* request, char* id, Callback callback, const void* userData);
// 16-bit PCM of the format the request named. 0 on success; non-zero without an evaluation or engine.
using FeedFunction = int (*)(void* engine, const void* data, int size);
// Ends the running evaluation; its result follows through the callback. 0; non-zero without an engine.
using StopFunction = int (*)(void* engine);

}  // namespace ssound
