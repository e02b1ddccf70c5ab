/*
 * Receives captured audio from the RTC engine, and recorded blocks from another engine's events,
 * and feeds it to the speech engines it owns. It also turns request events into starting or
 * stopping evaluation and recognition. The constructor picks one evaluation engine by voiceType
 * and also creates the recognition handle; the destructor deletes all three. Only recorded frames
 * are read. Playback and mixed frames are returned without being touched.
 */
#include "xaudioframeobserver.h"

#include "logline.h"
#include "lumspeech.h"
#include "speechlinkhandle.h"
#include "speechsettings.h"
#include "xglobaldata.h"
#include "xssound.h"
#include "xzegorecords.h"

namespace {

const char kObserverModule[] = "XAudioFrameObserver";

QString ownUidText() {
  return QString::number(XGlobalData::instance()->getCurUserInfo().uid);
}

}  // namespace

XAudioFrameObserver::XAudioFrameObserver(QObject* parent, int voiceType) : QObject(parent) {
  // voiceType 1 creates LUMSpeech and any other value creates Xssound, so only one of the two is
  // created here.
  if (voiceType == 1)
    m_pLumSpeech = new LUMSpeech;
  else
    m_pSsound = new Xssound;
  m_pSpeechlink = new SpeechlinkHandle;
}

XAudioFrameObserver::~XAudioFrameObserver() {
  // Deleting a null pointer has no effect, so the engine that was not chosen needs no check.
  delete m_pSsound;
  delete m_pSpeechlink;
  delete m_pLumSpeech;
}

bool XAudioFrameObserver::onRecordAudioFrame(agora::media::AudioFrame& audioFrame) {
  // The same frame goes to each engine that exists; none of them gets a copy made here.
  if (m_pSsound)
    m_pSsound->feedAudio(audioFrame.samples, audioFrame.bytesPerSample, audioFrame.channels,
                         audioFrame.samplesPerSec, audioFrame.buffer);
  if (m_pSpeechlink)
    m_pSpeechlink->feedAudio(audioFrame.samples, audioFrame.bytesPerSample, audioFrame.channels,
                             audioFrame.samplesPerSec, audioFrame.buffer);
  if (m_pLumSpeech)
    m_pLumSpeech->feedAudio(audioFrame.samples, audioFrame.bytesPerSample, audioFrame.channels,
                            audioFrame.samplesPerSec, audioFrame.buffer);
  return true;
}

bool XAudioFrameObserver::onPlaybackAudioFrame(agora::media::AudioFrame& audioFrame) {
  Q_UNUSED(audioFrame)
  return true;
}

bool XAudioFrameObserver::onMixedAudioFrame(agora::media::AudioFrame& audioFrame) {
  Q_UNUSED(audioFrame)
  return true;
}

bool XAudioFrameObserver::onPlaybackAudioFrameBeforeMixing(unsigned int uid, agora::media::AudioFrame& audioFrame) {
  Q_UNUSED(uid)
  Q_UNUSED(audioFrame)
  return true;
}

void XAudioFrameObserver::onSsoundRequest(const QVariantList& params) {
  // Starting needs a true first item and at least four items. Any other list, including an empty
  // one, stops evaluation.
  if (!params.isEmpty() && params.at(0).toBool() && params.size() >= 4)
    startEvaluation(params);
  else
    stopEvaluation();
}

void XAudioFrameObserver::onRecordBarrageRequest(const QVariantList& params) {
  // value(0) gives 0 for an empty list, so a missing type reaches recognition as 0.
  const int recordType = params.value(0).toInt();
  LUM_LOG_INFO(kObserverModule, "onRecordBarrage", __LINE__) << "recordType=" << recordType;
  controlRecognition(recordType);
}

void XAudioFrameObserver::startEvaluation(const QVariantList& params) {
  // Items 1 to 4 are read, so a list such as [true, a, b, c] returns here and does not stop a
  // running evaluation.
  if (params.size() < 5) return;
  if (m_pSsound) {
    // Item 1 is read as unsigned and then cast to int, and item 3 is the text.
    m_pSsound->setTextParams(static_cast<int>(params.at(1).toUInt()), params.at(2).toInt(), params.at(3).toString(),
                             params.at(4).toInt());
    m_pSsound->setAudioParams(ownUidText(), m_recognitionSampleRate);
    m_pSsound->setSsoundState(1);
  }
  if (m_pLumSpeech) {
    // LUMSpeech takes only items 1 and 3, and its URL comes from the speech settings.
    m_pLumSpeech->openEvaluation(speechsettings::evaluationUrl(), static_cast<int>(params.at(1).toUInt()),
                                 params.at(3).toString().toStdString());
    m_pLumSpeech->startRecord();
  }
}

void XAudioFrameObserver::stopEvaluation() {
  if (m_pSsound) m_pSsound->setSsoundState(0);
  if (m_pLumSpeech) m_pLumSpeech->stopRecord();
}

void XAudioFrameObserver::controlRecognition(int recordType) {
  if (!m_pSpeechlink) return;
  // The audio parameters are set again on every control call, with the user's uid as text.
  m_pSpeechlink->setAudioParams(ownUidText(), m_recognitionSampleRate);
  m_pSpeechlink->setSsoundState(recordType);
}

// The engines count samples per channel and bytes per sample of all channels, as the RTC engine's blocks
// do; a stereo block counted by all its samples would be read twice as long as it is.
void XAudioFrameObserver::feedRecordedBlock(int samples, int bitDepth, int channels, int sampleRate, const void* pcm) {
  // Null data and non-positive counts are dropped before any engine sees them. LUMSpeech is not
  // fed from these blocks.
  if (!pcm || samples <= 0 || channels <= 0) return;
  // For example, 16-bit stereo gives 16 / 8 * 2 = 4 bytes per sample.
  const int bytesPerSample = bitDepth / 8 * channels;
  if (m_pSsound) m_pSsound->feedAudio(samples, bytesPerSample, channels, sampleRate, pcm);
  if (m_pSpeechlink) m_pSpeechlink->feedAudio(samples, bytesPerSample, channels, sampleRate, pcm);
}

// The record is shared by every receiver of the event and freed by the last holder, so nothing is freed
// here.
void XAudioFrameObserver::onRecordAudioFrameZ(QVariantList params) {
  const XZegoAudioFramePtr frame = params.value(0).value<XZegoAudioFramePtr>();
  if (!frame) return;
  // The record counts all samples of the block (bytes / 2); the engines take samples per channel, and
  // never more than the copied bytes hold.
  const int channels = frame->channels > 0 ? frame->channels : 1;
  const int bytesPerSample = frame->bitDepth / 8;
  // A bit depth below 8 gives 0 bytes, so the block is skipped and the division below never
  // divides by zero.
  if (bytesPerSample <= 0) return;
  // For example, 4000 bytes of 16-bit stereo with samples 2000 gives held = 4000 / 4 = 1000 and
  // 2000 / 2 = 1000, so 1000 samples per channel are fed.
  const int held = frame->pcm.size() / (bytesPerSample * channels);
  feedRecordedBlock(qMin(frame->samples / channels, held), frame->bitDepth, channels, frame->sampleRate,
                    frame->pcm.constData());
}
