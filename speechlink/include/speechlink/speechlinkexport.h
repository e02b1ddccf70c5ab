#pragma once

#include <fstream>
#include <string>

#define SPEECHLINK_API __attribute__((visibility("default")))

class speechlinkHttp;

// The speech recognition client: streams one recording at a time to the recognition service as the
// chunked body of an HTTP PUT and reports the service's reply through the result callback.
//
// Order of calls: iniAsrEngine, setLogFile, AsrEngine_Param (before the first recording), then per
// recording recordStart, any number of onRecordData, and one recordStop or recordCancel. The library
// starts no thread: every call runs on the caller's thread, recordStop and recordCancel block for the
// network exchange (bounded by the network time-out, however slowly the service sends), and the callback
// runs inside the call that reports.
// Calls from several threads are serialised inside the library.
//
// Result codes: 0 the reply is a JSON object with "status" (text: the reply); 1 a reply object without
// "status" (text: the reply), or a transport, time-out or reply failure (text "poco catch error!"); 2 no
// network session; 4 no engine, or data while not recording; 5 the URL's scheme is neither http nor https.
class SPEECHLINK_API speechlinkExport {
 public:
  using ResultCallback = void (*)(int code, std::string& text);

  speechlinkExport();
  ~speechlinkExport();
  speechlinkExport(const speechlinkExport&) = delete;
  speechlinkExport& operator=(const speechlinkExport&) = delete;

  // Creates the engine for the service URL and registers cb. False when an engine exists already, when cb
  // is null, or when the URL is rejected (code 5 to cb, which then receives the later reports until an
  // engine is made).
  bool iniAsrEngine(const std::string& url, ResultCallback cb);
  void setLogFile(const std::string& path);
  // The text goes to the "param" header of the following recordings, without line breaks.
  void AsrEngine_Param(const std::string& param);
  void recordStart();
  // One buffer becomes one chunk on the wire; an empty buffer sends nothing.
  void onRecordData(const unsigned char* data, int len);
  void recordStop();
  void recordCancel();
  // Streams a local file as the audio of the open recording, then stops it as recordStop does.
  void readAudioFile(const std::string& path);

  // Process-wide network settings, taken by the next iniAsrEngine; the time-out also applies at once.
  // Time-out of the network's waits in milliseconds: the connect and the TLS handshake (each as a whole),
  // each send, and the reply's head and the body read of it (each as a whole, however slowly the service
  // sends); 0 or less restores the defaults (30 s to connect, 60 s for the others).
  static void setNetworkTimeout(int milliseconds);
  // A CA certificate file (PEM) trusted beside the system's store for https; "" for the system's only.
  static void setTrustedCaFile(const std::string& path);

 private:
  void report(int code, const std::string& text);
  // The engine, or null after reporting that there is none.
  speechlinkHttp* engine();

  speechlinkHttp* m_pSpeechlink = nullptr;
  bool m_isRecording = false;
  std::ifstream m_fileReader;
  ResultCallback m_callback = nullptr;
};
