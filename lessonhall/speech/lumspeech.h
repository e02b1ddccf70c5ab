#pragma once

#include "speechaudioconverter.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class LUMSpeechImp;

// The websocket evaluation's audio path: recorded frames to 16 kHz mono, MP3, and into the current
// evaluation. Control (open, start, stop) runs on the GUI thread, feedAudio on the audio thread; the
// two never overlap: a frame that arrives while control holds the evaluation is dropped, and an
// evaluation is destroyed only once no frame can reach it.
class LUMSpeech {
 public:
  LUMSpeech() = default;
  // Destroys the evaluation (its connection stops).
  ~LUMSpeech();
  LUMSpeech(const LUMSpeech&) = delete;
  LUMSpeech& operator=(const LUMSpeech&) = delete;

  // Replaces the evaluation with a new one that connects to url. True.
  bool openEvaluation(const std::string& url, int speechType, const std::string& refText);
  void startRecord();
  void feedAudio(int samples, int bytesPerSample, int channels, int sampleRate, const void* buffer);
  // Hands the encoder's last frames to the evaluation, then ends it with "EOS".
  void stopRecord();

  LUMSpeechImp* evaluation() const { return m_pEvaluation; }
  bool isRecording() const { return m_isRecording; }

 private:
  void sendEncoded(const unsigned char* data, int length);

  std::mutex m_feedLock;  // held by the audio thread while it feeds, by control while it changes things
  LUMSpeechImp* m_pEvaluation = nullptr;
  SpeechAudioConverter m_converter;
  int m_outputSize = 0;
  std::vector<unsigned char> m_output;
  std::atomic<bool> m_isRecording{false};
};
