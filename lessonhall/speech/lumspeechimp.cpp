/*
 * Ties one evaluation to the process-wide ScsworkManager and NetworkManager. The constructor
 * starts the network manager, hands it the reference text and speech type, and subscribes to its
 * result, log and connection signals; the destructor unsubscribes and stops it. The atomic ready
 * flag gates audio: a connection starts a 500 ms single-shot timer that sets it, and a
 * disconnection stops the timer and clears it.
 */
#include "lumspeechimp.h"

#include "evaluationresult.h"
#include "geosobserverscheduler.h"
#include "logline.h"
#include "networkmanager.h"
#include "scsworkmanager.h"

#include <QTimer>

LUMSpeechImp::LUMSpeechImp(const std::string& url, int speechType, const std::string& refText, QObject* parent)
    : QObject(parent), url(url), speechType(speechType), refText(refText), m_pReadyTimer(new QTimer(this)) {
  m_pReadyTimer->setObjectName("readyTimer");
  m_pReadyTimer->setSingleShot(true);
  m_pReadyTimer->setInterval(500);
  // The timer fires on this object's thread, while sendAudio reads the flag from the audio thread,
  // hence the atomic.
  QObject::connect(m_pReadyTimer, &QTimer::timeout, this, [this] { ready = true; });
  ScsworkManager* work = ScsworkManager::instance();
  // Only the first call's receiver counts; later calls return the same manager.
  NetworkManager::instance(work)->start();
  work->setEvaluation(refText, speechType);
  QObject::connect(work, &ScsworkManager::result, this, &LUMSpeechImp::onEvaluationResult);
  QObject::connect(work, &ScsworkManager::log, this, &LUMSpeechImp::onLog);
  QObject::connect(work, &ScsworkManager::connect, this, &LUMSpeechImp::onConnected);
  QObject::connect(work, &ScsworkManager::disconnect, this, &LUMSpeechImp::onDisconnected);
}

LUMSpeechImp::~LUMSpeechImp() {
  ready = false;
  // Unsubscribing first means no result or connection report reaches this half-destroyed object
  // while stop joins the connection.
  QObject::disconnect(ScsworkManager::instance(), nullptr, this, nullptr);
  NetworkManager::instance(ScsworkManager::instance())->stop();
}

bool LUMSpeechImp::connectService() { return ScsworkManager::instance()->connectToscs(url); }

void LUMSpeechImp::sendAudio(const unsigned char* data, int length) {
  if (!ready) return;
  NetworkManager::instance(ScsworkManager::instance())->sendBinary(reinterpret_cast<const char*>(data), length);
}

void LUMSpeechImp::onConnected() { m_pReadyTimer->start(); }

void LUMSpeechImp::onDisconnected() {
  m_pReadyTimer->stop();
  ready = false;
}

void LUMSpeechImp::onLog(QString text) { LUM_LOG_INFO("Speech", "onLog", __LINE__) << text; }

void LUMSpeechImp::onEvaluationResult(QString text) {
  const EvaluationResult result = EvaluationResult::read(text);
  if (result.final && result.hasScore) {
    LUM_LOG_INFO("Speech", "onEvaluationResult", __LINE__) << "评测结束，分数： " + QString::number(result.score, 'g', 6);
  }
  // The raw text is published as it came, final or not; only the log uses the parsed score.
  eosPublish("lumEvaluationResult", QVariantList{0, text, QString(""), 1});
}
