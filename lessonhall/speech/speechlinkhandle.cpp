/*
 * Drives the recognition client through a recording. The codec is set up for the rate, a start
 * sends the request parameters, and each frame is converted, AAC-encoded and handed to the client.
 * A stop drains the encoder before ending the recording. m_clientLock keeps the client's calls
 * apart, and isStart gates the audio thread.
 */
#include "speechlinkhandle.h"

#include "avtoolkit/audiocodec.h"
#include "geosobserverscheduler.h"
#include "logline.h"
#include "speechlink/speechlinkexport.h"
#include "speechsettings.h"
#include "xglobaldata.h"

#include "platform/jsonstring.h"

#include <QDate>

SpeechlinkHandle::SpeechlinkHandle() : m_pClient(new speechlinkExport) {
  // onResult is static, so a result reaches its listeners by being published, not through this
  // handle.
  m_pClient->iniAsrEngine(speechsettings::recognitionUrl(), &SpeechlinkHandle::onResult);
  m_pClient->setLogFile(
      (XGlobalData::logsPath() + QDate::currentDate().toString("/yyyy_MM_dd") + "_speechlink.log").toStdString());
}

SpeechlinkHandle::~SpeechlinkHandle() {
  // Holding the lock means no frame is being encoded or sent while the client is deleted, and any
  // later frame sees isStart false.
  std::lock_guard<std::mutex> lock(m_clientLock);
  isStart = false;
  delete m_pClient;
  m_pClient = nullptr;
}

std::string SpeechlinkHandle::requestParameters() const {
  return "{\"fr\":\"windows-rq\",\"fm\":\"aac\",\"uid\":" + platform::jsonString(userId) + "}";
}

void SpeechlinkHandle::setAudioParams(const QString& user, int rate) {
  std::lock_guard<std::mutex> lock(m_clientLock);
  userId = user.toStdString();
  sampleRate = std::to_string(rate);
  maxOutputBytes = 0;
  int inputSamples = 0;
  // The codec reports its largest encoded chunk in maxOutputBytes, which sizes m_output in
  // feedAudio.
  if (!LUMFaacCodecCreate()->init(rate, 1, 50, &inputSamples, &maxOutputBytes)) {
    LUM_LOG_INFO("Speech", "setAudioParams", __LINE__) << "aac codec init failed";
  }
}

void SpeechlinkHandle::setSsoundState(int state) {
  LUM_LOG_INFO("Speech", "setSsoundState", __LINE__) << "m_isStart=" << isStart.load() << " state=" << state;
  std::lock_guard<std::mutex> lock(m_clientLock);
  switch (state) {
    case 1:
      isStart = true;
      m_pClient->AsrEngine_Param(requestParameters());
      m_pClient->recordStart();
      break;
    case 2:
      // A cancel ends the codec's stream without sending what the codec still holds.
      LUMFaacCodecCreate()->finish();
      isStart = false;
      m_pClient->recordCancel();
      break;
    case 3:
      LUMFaacCodecCreate()->finish();
      isStart = false;
      // The tail goes out before recordStop, so the client holds all of the audio by the time the
      // recording ends.
      sendTail();
      m_pClient->recordStop();
      break;
    default:
      break;
  }
}

void SpeechlinkHandle::sendTail() {
  // The frames the encoder still held end the recording's audio.
  unsigned char tail[8192];
  // Encoding with no input returns what the codec still holds, and the loop ends at the first call
  // that returns 0.
  while (int count = LUMFaacCodecCreate()->encode(nullptr, 0, tail, sizeof tail)) {
    m_pClient->onRecordData(tail, count);
  }
}

void SpeechlinkHandle::feedAudio(int samples, int bytesPerSample, int channels, int rate, const void* buffer) {
  if (!isStart) return;
  // With try_to_lock the audio thread never waits behind a start or stop. isStart is read again
  // under the lock because a stop may have finished between the first check and the lock.
  std::unique_lock<std::mutex> lock(m_clientLock, std::try_to_lock);
  if (!lock.owns_lock() || !isStart) return;
  int bytes = 0;
  const int16_t* data = m_converter.convert(samples, bytesPerSample, channels, rate, buffer, &bytes);
  if (!data) return;
  if (m_output.size() < static_cast<size_t>(maxOutputBytes)) m_output.resize(static_cast<size_t>(maxOutputBytes));
  const int count = LUMFaacCodecCreate()->encode(data, bytes / 2, m_output.data(), maxOutputBytes);
  if (m_pClient && count != 0) m_pClient->onRecordData(m_output.data(), count);
}

void SpeechlinkHandle::onResult(int code, std::string& text) {
  eosPublish("speechlinkResult", QVariantList{code, QString::fromUtf8(text.data(), static_cast<int>(text.size()))});
  LUM_LOG_INFO("Speech", "onResult", __LINE__) << "speechlinkResult";
}
