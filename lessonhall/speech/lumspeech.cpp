/*
 * Drives the recording side of an evaluation: openEvaluation swaps in a new LUMSpeechImp and
 * connects it, startRecord prepares the shared MP3 encoder, feedAudio converts, encodes and
 * forwards each frame, and stopRecord drains the encoder and sends "EOS". m_feedLock guards the
 * evaluation pointer and the encoder between the two threads.
 */
#include "lumspeech.h"

#include "avtoolkit/audiocodec.h"
#include "avtoolkit/recordlog.h"
#include "comfunction.h"
#include "logline.h"
#include "lumspeechimp.h"
#include "scsworkmanager.h"

LUMSpeech::~LUMSpeech() {
  LUMSpeechImp* evaluation = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_feedLock);
    m_isRecording = false;
    // The pointer is taken under the lock and deleted outside it, so a feed that holds the lock
    // finishes first and no later feed can reach the deleted object.
    evaluation = m_pEvaluation;
    m_pEvaluation = nullptr;
  }
  delete evaluation;
}

bool LUMSpeech::openEvaluation(const std::string& url, int speechType, const std::string& refText) {
  LUMSpeechImp* previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_feedLock);
    m_isRecording = false;
    previous = m_pEvaluation;
    m_pEvaluation = nullptr;
  }
  // Its connection is stopped and joined here, with no frame able to reach it.
  delete previous;
  // Made outside the lock, since its constructor starts the network manager.
  auto* evaluation = new LUMSpeechImp(url, speechType, refText);
  {
    std::lock_guard<std::mutex> lock(m_feedLock);
    m_pEvaluation = evaluation;
  }
  evaluation->connectService();
  return true;
}

void LUMSpeech::startRecord() {
  int inputSamples = 0;
  {
    std::lock_guard<std::mutex> lock(m_feedLock);
    // Init reports the encoder's sizes through its two pointers; a failure is only logged, and
    // recording still starts.
    if (!LUMMp3CodecCreate()->init(16000, 1, 50, &inputSamples, &m_outputSize)) {
      LUM_LOG_INFO("Speech", "startRecord", __LINE__) << "mp3 codec init failed";
    }
  }
  QByteArray folder = (ComFunction::appDataDir() + "logs/").toUtf8();
  initDtrecordLog(folder.data(), folder.size());
  // Set last, after the encoder and the log are ready, so feedAudio lets no frame through before
  // then.
  m_isRecording = true;
}

void LUMSpeech::feedAudio(int samples, int bytesPerSample, int channels, int sampleRate, const void* buffer) {
  if (!m_isRecording) return;
  // With try_to_lock the audio thread never waits for control: a frame that arrives while open,
  // start or stop holds the lock is dropped. The flag is checked again under the lock, since
  // stopRecord may have cleared it meanwhile.
  std::unique_lock<std::mutex> lock(m_feedLock, std::try_to_lock);
  if (!lock.owns_lock() || !m_isRecording) return;
  int bytes = 0;
  const int16_t* data = m_converter.convert(samples, bytesPerSample, channels, sampleRate, buffer, &bytes);
  if (!data) return;
  // Example: 3200 bytes of 16-bit audio are 1600 samples, so the room is 1.25 × 1600 + 7200 = 9200
  // bytes.
  m_outputSize = static_cast<int>((bytes / 2) * 1.25 + 7200);
  // The buffer only grows, so the audio thread reallocates it only when a larger frame needs more
  // room.
  if (m_output.size() < static_cast<size_t>(m_outputSize)) m_output.resize(static_cast<size_t>(m_outputSize));
  const int m = LUMMp3CodecCreate()->encode(data, bytes / 2, m_output.data(), m_outputSize);
  if (m_pEvaluation && m > 0) m_pEvaluation->sendAudio(m_output.data(), m);
}

void LUMSpeech::stopRecord() {
  std::lock_guard<std::mutex> lock(m_feedLock);
  m_isRecording = false;
  uninitDtrecordLog();
  ILUMMp3Codec* codec = LUMMp3CodecCreate();
  codec->finish();
  // The frames the encoder still held belong to the recording: they go out before "EOS".
  unsigned char tail[16384];
  while (int m = codec->encode(nullptr, 0, tail, sizeof tail)) sendEncoded(tail, m);
  if (!m_pEvaluation) return;
  // Ready is cleared so that sendAudio passes nothing more once the tail frames are out.
  m_pEvaluation->setReady(false);
  ScsworkManager::instance()->logStop();
  ScsworkManager::instance()->sendMessage("EOS");
}

void LUMSpeech::sendEncoded(const unsigned char* data, int length) {
  // Called with m_feedLock held, as stopRecord holds it; empty output is skipped.
  if (m_pEvaluation && length > 0) m_pEvaluation->sendAudio(data, length);
}
