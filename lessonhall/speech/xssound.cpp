/*
 * Runs one evaluation SDK engine, created from a JSON configuration when the object is made and
 * kept for the life of the program. The setters and setSsoundState share m_feedLock with
 * feedAudio. A start builds the request, records the evaluation id process-wide and registers
 * ssoundCallback, which publishes the SDK's messages as volume or result events. SDK functions are
 * looked up by ordinal in a library loaded once per path, and a missing function or failed call
 * publishes a failure.
 */
#include "xssound.h"

#include "geosobserverscheduler.h"
#include "logline.h"
#include "speechjson.h"
#include "speechsettings.h"
#include "xglobaldata.h"

#include "platform/jsonstring.h"
#include "platform/ordinallibrary.h"
#include "platform/paths.h"
#include "platform/secretmask.h"
#include "ssound/ssound.h"
#include "platform/outsidejson.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <vector>

namespace {

// Starts write this on the GUI thread and the SDK's callback reads it on its own thread, so every
// access takes g_idMutex.
std::mutex g_idMutex;
std::string g_currentId;

std::mutex g_libraryMutex;
std::string g_libraryPath;

// The SDK library of the configured path, loaded once and kept: its engines and their threads live as
// long as the program.
platform::OrdinalLibrary* ssoundLibrary() {
  // The map is never freed, so loaded libraries outlive static destruction. There is one entry per
  // path, and a library stays loaded after setLibraryPath names another.
  static auto* libraries = new std::map<std::string, std::unique_ptr<platform::OrdinalLibrary>>;
  std::lock_guard<std::mutex> lock(g_libraryMutex);
  const std::string path = g_libraryPath.empty()
                               ? platform::joinPath(platform::executableDirectory(), platform::libraryFileName("ssound.dll"))
                               : g_libraryPath;
  auto& library = (*libraries)[path];
  if (!library) {
    library = std::make_unique<platform::OrdinalLibrary>();
    library->load(path);
  }
  return library.get();
}

// Failures carry code 1, while results from the callback carry 0.
void publishFailure(const QString& text) { eosPublish("ssoundResult", QVariantList{1, text}); }

}  // namespace

Xssound::Xssound()
    : m_pLibrary(ssoundLibrary()),
      appKey(speechsettings::ssoundAppKey()), secretKey(speechsettings::ssoundSecretKey()) {
  const XSsoundConfig config = XGlobalData::instance()->getSsoundConfig();
  // An online configuration selects cloud scoring; otherwise scoring is native.
  coreProvideType = config.ssoundIsOnline ? "cloud" : "native";
  server = config.ssoundServerAPI.toStdString();
  initEngineOnce();
}

Xssound::~Xssound() = default;

std::string Xssound::currentEvaluationId() {
  std::lock_guard<std::mutex> lock(g_idMutex);
  return g_currentId;
}

void Xssound::setLibraryPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_libraryMutex);
  g_libraryPath = path;
}

std::string Xssound::engineConfiguration() const {
  const std::string appFolder = QCoreApplication::applicationDirPath().toStdString();
  const std::string logFile =
      XGlobalData::logsPath().toStdString() + QDate::currentDate().toString("/yyyy_MM_dd").toStdString() + "_ssound.log";
  using platform::jsonString;
  // Native scoring resources come from the program's folder, and the log file name carries the
  // day's date, so each day gets a new file.
  return "{\"prof\":{\"enable\":1,\"output\":" + jsonString(logFile) + "}," +
         "\"logLevel\":4,\"appKey\":" + jsonString(appKey) + ",\"secretKey\":" + jsonString(secretKey) + "," +
         "\"cloud\":{\"enable\":1,\"enableAsync\":1,\"server\":" + jsonString(server) + "}," +
         "\"vad\":{\"enable\":1,\"maxBeginSil\":200,\"rightMargin\":40,\"res\":" +
         jsonString(appFolder + "/resources/vad.0.1.bin") + "}," +
         "\"native\":{\"en.word.score\":{\"res\":" +
         jsonString(appFolder + "/resources/eval/bin/eng.wrd.pydnn.16bit") +
         "},\"en.sent.score\":{\"res\":" + jsonString(appFolder + "/resources/eval/bin/eng.snt.pydnn.16bit") +
         "},\"en.pred.score\":{\"res\":" + jsonString(appFolder + "/resources/eval/bin/eng.pred.pydnn.16bit") + "}}}";
}

std::string Xssound::startRequest() const {
  using speechjson::number;
  using platform::jsonString;
  // Numeric fields pass through speechjson::number, so a rank text of "abc" goes out as 0 and the
  // JSON stays well formed.
  return "{\"coreProvideType\":" + jsonString(coreProvideType) + ",\"soundIntensityEnable\":1," +
         "\"app\":{\"userId\":" + jsonString(userId) + "}," + "\"audio\":{\"audioType\":" + jsonString(audioType) +
         ",\"sampleRate\":" + number(sampleRate) + ",\"channel\":1,\"sampleBytes\":2}," +
         "\"request\":{\"coreType\":" + jsonString(coreType) + ",\"attachAudioUrl\":1,\"rank\":" + number(rank) +
         ",\"phdet\":1,\"precision\":1,\"partner_department_id\":\"lum_tidal\",\"feedback\":" + number(feedback) +
         ",\"refText\":" + jsonString(refText) + "}}";
}

void Xssound::initEngineOnce() {
  const std::string configuration = engineConfiguration();
  auto create = m_pLibrary->function<ssound::NewFunction>(ssound::kOrdinalNew);
  engine = create ? create(configuration.c_str()) : nullptr;
  LUM_LOG_INFO("Speech", "initEngineOnce", __LINE__)
      << QString::fromStdString(platform::maskSecretsInText(configuration));
  if (!engine) publishFailure(QString::fromUtf8("引擎初始化失败"));
}

void Xssound::setTextParams(int type, int rankValue, const QString& text, int feedbackValue) {
  std::lock_guard<std::mutex> lock(m_feedLock);
  // 2 selects sentence scoring; any other type selects word scoring.
  coreType = type == 2 ? "en.sent.score" : "en.word.score";
  rank = std::to_string(rankValue);
  feedback = std::to_string(feedbackValue);
  refText = text.toStdString();
}

void Xssound::setAudioParams(const QString& user, int rate) {
  std::lock_guard<std::mutex> lock(m_feedLock);
  userId = user.toStdString();
  sampleRate = std::to_string(rate);
}

void Xssound::setOffline(bool offline) {
  std::lock_guard<std::mutex> lock(m_feedLock);
  coreProvideType = offline ? "cloud" : "native";
}

void Xssound::setSsoundState(int state) {
  LUM_LOG_INFO("Speech", "setSsoundState", __LINE__) << "m_isStart=" << isStart.load() << " state=" << state;
  std::lock_guard<std::mutex> lock(m_feedLock);
  // State 1 on a running evaluation stops it and starts a fresh one. Any other state calls stop
  // even when nothing runs. isStart then records whether 1 was asked for.
  if (isStart || state != 1) ssoundStop();
  if (state == 1) ssoundStart();
  isStart = state == 1;
}

void Xssound::ssoundStart() {
  const std::string request = startRequest();
  LUM_LOG_INFO("Speech", "ssoundStart", __LINE__) << "ssound_start=" + QString::fromStdString(request);
  // The SDK writes the new evaluation's id into this zeroed buffer. It is copied up to its first
  // NUL, so the id is empty when start is missing or writes nothing.
  std::vector<char> id(100064, '\0');
  static std::vector<char> userData(100064, '\0');
  auto start = m_pLibrary->function<ssound::StartFunction>(ssound::kOrdinalStart);
  const int result = start ? start(engine, request.c_str(), id.data(), &Xssound::ssoundCallback, userData.data()) : -1;
  {
    std::lock_guard<std::mutex> lock(g_idMutex);
    g_currentId = std::string(id.data());
  }
  if (result != 0) publishFailure("start aiengine failed");
}

void Xssound::ssoundStop() {
  if (auto stop = m_pLibrary->function<ssound::StopFunction>(ssound::kOrdinalStop)) stop(engine);
  isStart = false;
}

void Xssound::feedAudio(int samples, int bytesPerSample, int channels, int rate, const void* buffer) {
  // An unlocked check comes first, then a try-lock so the audio thread never waits behind a start
  // or stop, then a recheck under the lock.
  if (!isStart) return;
  std::unique_lock<std::mutex> lock(m_feedLock, std::try_to_lock);
  if (!lock.owns_lock() || !isStart) return;
  int bytes = 0;
  const int16_t* data = m_converter.convert(samples, bytesPerSample, channels, rate, buffer, &bytes);
  if (!data) return;
  auto feed = m_pLibrary->function<ssound::FeedFunction>(ssound::kOrdinalFeed);
  // A failed feed publishes a failure for that frame only, and the next frame is fed as usual.
  if (!feed || feed(engine, data, bytes) != 0) publishFailure(QString::fromUtf8("ssound_feed打开失败"));
}

int Xssound::ssoundCallback(const void*, const char*, int, const void* message, int size) {
  if (!message || size < 0) return 0;
  // The message is decoded from the local 8-bit code page. A message with sound_intensity becomes
  // only a volume event. Every other message becomes a result [0, text, id, 0], whose id is the
  // evaluation started last, not the id argument.
  const QString text = QString::fromLocal8Bit(static_cast<const char*>(message), size);
  const QJsonObject object = platform::readOutsideJson(text.toUtf8()).object();
  if (object.contains("sound_intensity")) {
    eosPublish("ssoundVolume", QVariantList{object.value("sound_intensity").toInt()});
    return 0;
  }
  eosPublish("ssoundResult", QVariantList{0, text, QString::fromStdString(currentEvaluationId()), 0});
  LUM_LOG_INFO("Speech", "ssoundCallback", __LINE__) << "ssoundResult";
  return 0;
}
