#pragma once

#include "agorartc/mediaengine.h"

#include <QObject>
#include <QVariantList>

class LUMSpeech;
class SpeechlinkHandle;
class Xssound;

// Feeds every recorded microphone block, unchanged, to the classroom's speech engines and starts and
// stops them for the courseware page. The evaluation engine is chosen once by the room's voiceType: 1 the
// websocket evaluation (LUMSpeech), any other value the evaluation SDK (Xssound); speech recognition
// (SpeechlinkHandle) is always there. The engine's blocks arrive on its audio thread, control and the
// live-room SDK's blocks on the GUI thread; each engine keeps its feeding and its control apart itself.
//
// The observer owns the engines it made and deletes them with itself, so whoever registered it with the
// RTC engine unregisters it first (a registration returns once no call of the old observer runs).
class XAudioFrameObserver : public QObject, public agora::media::IAudioFrameObserver {
  Q_OBJECT

 public:
  static constexpr int kRecognitionSampleRate = 16000;

  XAudioFrameObserver(QObject* parent, int voiceType);
  ~XAudioFrameObserver() override;

  /* agora::media::IAudioFrameObserver */
  bool onRecordAudioFrame(agora::media::AudioFrame& audioFrame) override;
  bool onPlaybackAudioFrame(agora::media::AudioFrame& audioFrame) override;
  bool onMixedAudioFrame(agora::media::AudioFrame& audioFrame) override;
  bool onPlaybackAudioFrameBeforeMixing(unsigned int uid, agora::media::AudioFrame& audioFrame) override;

  // The page's requests as the bus brings them: "onSsound" [start, type, rank, text, feedback] starts an
  // evaluation and anything but a start stops it (a start of four entries does neither); "onRecordBarrage"
  // [recordType] starts (1), cancels (2) or stops (3) a recognition.
  void onSsoundRequest(const QVariantList& params);
  void onRecordBarrageRequest(const QVariantList& params);

  // Needs five entries: [start, type, rank, reference text, feedback]; fewer do nothing.
  void startEvaluation(const QVariantList& params);
  void stopEvaluation();
  void controlRecognition(int recordType);

  // One recorded block of the live-room SDK: to the evaluation SDK and recognition only.
  void feedRecordedBlock(int samples, int bitDepth, int channels, int sampleRate, const void* pcm);

  Xssound* evaluationEngine() const { return m_pSsound; }
  SpeechlinkHandle* recognitionHandle() const { return m_pSpeechlink; }
  LUMSpeech* websocketEvaluation() const { return m_pLumSpeech; }

 public slots:
  // The live-room SDK's recorded block (bus "sigRecordAudioFrame", entry 0 the record's shared pointer,
  // read and left to the pointer); the websocket evaluation gets none.
  void onRecordAudioFrameZ(QVariantList params);

 private:
  Xssound* m_pSsound = nullptr;
  int m_recognitionSampleRate = kRecognitionSampleRate;
  SpeechlinkHandle* m_pSpeechlink = nullptr;
  LUMSpeech* m_pLumSpeech = nullptr;
};
