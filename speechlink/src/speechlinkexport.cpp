/*
 * Exports a facade over one speechlinkHttp engine. Each public call begins with a speechlinkCall
 * that lives until the call returns, then forwards to the engine when there is one; otherwise it
 * reports code 4 through the stored callback. iniAsrEngine must succeed before any exchange can
 * run, and it stores the callback even on failure so that later reports reach it. m_isRecording
 * admits onRecordData only between recordStart and recordStop or recordCancel.
 */
#include "speechlink/speechlinkexport.h"

#include "speechlinkhttp.h"
#include "speechlinklock.h"
#include "speechlinklog.h"
#include "speechlinksession.h"
#include "platform/printabletext.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

namespace {

constexpr const char* kNoEngine = "m_pSpeechlink is null";
// Files are streamed in pieces of 1024 bytes, and each piece becomes one chunk on the wire.
constexpr size_t kFilePiece = 1024;

// The URL's scheme in lower case, or "" when the URL cannot be parsed.
std::string schemeOf(const std::string& url) {
  try {
    return Poco::URI(url).getScheme();
  } catch (const Poco::Exception&) {
    return std::string();
  }
}

}  // namespace

std::recursive_mutex& speechlinkLock() {
  // Never destroyed: a facade may be destroyed during static destruction of its caller.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

speechlinkExport::speechlinkExport() = default;

speechlinkExport::~speechlinkExport() {
  const speechlinkCall call;
  if (m_fileReader.is_open()) m_fileReader.close();
  // The engine goes with its facade; an open exchange is dropped, not ended.
  delete m_pSpeechlink;
  m_pSpeechlink = nullptr;
}

void speechlinkExport::report(int code, const std::string& text) { speechlinkHttp::deliver(m_callback, code, text); }

speechlinkHttp* speechlinkExport::engine() {
  // engine reports code 4 before returning null, so each caller's no-engine path reports exactly
  // once.
  if (!m_pSpeechlink) report(4, kNoEngine);
  return m_pSpeechlink;
}

bool speechlinkExport::iniAsrEngine(const std::string& url, ResultCallback cb) {
  const speechlinkCall call;
  logLine("speechlinkExport::iniAsrEngine url=" + url);
  // A second init or a null callback returns false without any report and without changing the
  // stored callback.
  if (m_pSpeechlink || !cb) return false;

  const std::string scheme = schemeOf(url);
  if (scheme != "http" && scheme != "https") {
    // No engine yet: the callback given here receives this report and the later ones.
    m_callback = cb;
    report(5, kNoEngine);
    logLine("speechlinkExport::iniAsrEngine ERROR! errorCode=ERRORCODE_ERRORSCHEME");
    return false;
  }
  try {
    // Building the engine parses the URL again and may throw. The callback is still stored so that
    // the code 1 report reaches it.
    m_pSpeechlink = new speechlinkHttp(url);
  } catch (const Poco::Exception& e) {
    m_callback = cb;
    logLine("speechlinkExport::iniAsrEngine " + platform::printableText(e.displayText()));
    logLine("speechlinkExport::iniAsrEngine ERROR! errorCode=" + std::to_string(e.code()));
    report(1, "poco catch error!");
    return false;
  }
  // The engine gets the same callback, so its reports and the facade's reach the same place.
  m_pSpeechlink->setCallback(cb);
  m_callback = cb;
  return true;
}

void speechlinkExport::setLogFile(const std::string& path) {
  const speechlinkCall call;
  if (speechlinkHttp* http = engine()) http->setLogFile(path);
  logLine("speechlinkExport::setLogFile path=" + path);
}

void speechlinkExport::AsrEngine_Param(const std::string& param) {
  const speechlinkCall call;
  if (speechlinkHttp* http = engine()) http->AsrEngine_new(param);
  logLine("speechlinkExport::AsrEngine_Param param=" + param);
}

void speechlinkExport::recordStart() {
  const speechlinkCall call;
  // The flag is set even when there is no engine, but onRecordData still reports 4 then because it
  // also checks the engine.
  m_isRecording = true;
  if (speechlinkHttp* http = engine()) http->recordStart();
  logLine("speechlinkExport::recordStart");
}

void speechlinkExport::onRecordData(const unsigned char* data, int len) {
  const speechlinkCall call;
  if (m_pSpeechlink && m_isRecording) {
    // sendChunk's result is not used here because a failed chunk has already been reported inside
    // the engine.
    m_pSpeechlink->sendChunk(data, len);
  } else {
    report(4, kNoEngine);
  }
}

void speechlinkExport::recordStop() {
  const speechlinkCall call;
  m_isRecording = false;
  if (speechlinkHttp* http = engine()) http->recordStop();
  logLine("speechlinkExport::recordStop");
}

void speechlinkExport::recordCancel() {
  const speechlinkCall call;
  m_isRecording = false;
  if (speechlinkHttp* http = engine()) http->recordCancel();
  logLine("speechlinkExport::recordCancel");
}

void speechlinkExport::readAudioFile(const std::string& path) {
  const speechlinkCall call;
  if (speechlinkHttp* http = engine()) {
    // The pieces go into whatever exchange recordStart opened. Without one, sendChunk sends
    // nothing and returns true, and recordStop then reports the missing recording as code 1.
    m_fileReader.open(path, std::ios::binary);
    unsigned char piece[kFilePiece];
    bool sent = true;
    // gcount is checked instead of the stream state, so a final short piece, read with eof and
    // fail set, is still sent; the next read returns 0 and ends the loop.
    while (sent && m_fileReader.read(reinterpret_cast<char*>(piece), sizeof piece).gcount() > 0) {
      sent = http->sendChunk(piece, static_cast<int>(m_fileReader.gcount()));
    }
    m_fileReader.close();
    // This clears the eof and fail flags so the next call starts with a reader in a good state.
    m_fileReader.clear();
    m_isRecording = false;
    // A failed piece was reported already and ended the exchange: one report per call.
    if (sent) http->recordStop();
  }
  logLine("speechlinkExport::readAudioFile fileName=" + path);
}

void speechlinkExport::setNetworkTimeout(int milliseconds) {
  const speechlinkCall call;
  // The call is static and needs no engine, so it works before iniAsrEngine.
  SpeechSession::setTimeoutMilliseconds(milliseconds);
}

void speechlinkExport::setTrustedCaFile(const std::string& path) {
  const speechlinkCall call;
  SpeechSession::setTrustedCaFile(path);
}
