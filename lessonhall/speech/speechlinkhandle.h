#pragma once

#include "speechaudioconverter.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class speechlinkExport;

// Speech recognition of the student's recording: frames to 16 kHz mono, AAC, and chunk by chunk to the
// recognition client; the reply is published as "speechlinkResult" [code, text]. Control runs on the
// GUI thread (a stop blocks it until the service replies), feedAudio on the audio thread; the client's
// calls never overlap, and a frame that meets a start, stop or cancel in progress is dropped.
class SpeechlinkHandle {
 public:
  SpeechlinkHandle();
  // Releases the client.
  ~SpeechlinkHandle();
  SpeechlinkHandle(const SpeechlinkHandle&) = delete;
  SpeechlinkHandle& operator=(const SpeechlinkHandle&) = delete;

  void setAudioParams(const QString& userId, int sampleRate);
  // 1 starts a recording, 2 cancels it, 3 stops it (and waits for the reply); other values only log.
  void setSsoundState(int state);
  void feedAudio(int samples, int bytesPerSample, int channels, int sampleRate, const void* buffer);

  // The request parameters as they go to the client.
  std::string requestParameters() const;
  bool isStarted() const { return isStart; }

 private:
  static void onResult(int code, std::string& text);
  void sendTail();

  std::atomic<bool> isStart{false};
  std::string userId;
  std::string sampleRate;
  SpeechAudioConverter m_converter;
  speechlinkExport* m_pClient;
  int maxOutputBytes = 0;
  std::vector<unsigned char> m_output;
  std::mutex m_clientLock;
};
