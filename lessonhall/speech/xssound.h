#pragma once

#include "speechaudioconverter.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <string>

// Scoring of spoken English with the evaluation SDK: the request parameters from the page, the recorded
// frames as 16 kHz mono PCM, and the SDK's messages published as "ssoundVolume" and "ssoundResult".
// Control runs on the GUI thread, feedAudio on the audio thread, the SDK's callback on its own thread;
// feeding and control never overlap (a frame that meets a start or stop in progress is dropped).
namespace platform {
class OrdinalLibrary;
}

class Xssound {
 public:
  Xssound();
  // The engine stays: it lives as long as the program.
  ~Xssound();
  Xssound(const Xssound&) = delete;
  Xssound& operator=(const Xssound&) = delete;

  void setTextParams(int type, int rank, const QString& refText, int feedback);
  void setAudioParams(const QString& userId, int sampleRate);
  // 1 starts an evaluation (a running one is stopped first); anything else stops.
  void setSsoundState(int state);
  void feedAudio(int samples, int bytesPerSample, int channels, int sampleRate, const void* buffer);
  void setOffline(bool offline);

  // The texts as they go to the SDK.
  std::string engineConfiguration() const;
  std::string startRequest() const;
  bool isStarted() const { return isStart; }
  bool hasEngine() const { return engine != nullptr; }
  std::string coreTypeText() const { return coreType; }

  // The id of the evaluation started last, process-wide.
  static std::string currentEvaluationId();
  // Where the SDK library is loaded from (the program's folder unless set); for engines made afterwards.
  static void setLibraryPath(const std::string& path);

  // The SDK's callback (its thread): message is one JSON object in the local 8-bit code page.
  static int ssoundCallback(const void* userData, const char* id, int type, const void* message, int size);

 private:
  void initEngineOnce();
  void ssoundStart();
  void ssoundStop();

  platform::OrdinalLibrary* m_pLibrary;
  std::atomic<bool> isStart{false};
  void* engine = nullptr;
  std::string appKey;
  std::string secretKey;
  std::string userId = "ssound_text";
  std::string audioType = "wav";
  std::string coreType = "en.word.score";
  std::string coreProvideType = "cloud";
  std::string server;
  std::string refText = "apple";
  std::string sampleRate = "16000";
  std::string rank = "100";
  std::string feedback = "0";
  SpeechAudioConverter m_converter;
  std::mutex m_feedLock;
};
