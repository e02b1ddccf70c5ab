#pragma once

#include "speechlink/speechlinkexport.h"

#include <Poco/Net/HTTPRequest.h>

#include <cstdint>
#include <memory>
#include <string>

class SpeechSession;

// The transport of one facade: the PUT request reused for every recording, and the exchange in progress
// on the process-wide session. Reports its own failures and the reply through the callback.
class speechlinkHttp {
 public:
  using ResultCallback = speechlinkExport::ResultCallback;

  // Largest reply body read; a longer reply is a failure.
  static constexpr size_t kReplyLimit = 10240;

  // Makes the process-wide session for the URL (replacing the previous one) and the request for its path
  // and query. Throws Poco exceptions when the URL cannot be parsed or the TLS set-up fails.
  explicit speechlinkHttp(const std::string& serverAPI);
  // An exchange still open is dropped: its connection is closed without ending the body.
  ~speechlinkHttp();
  speechlinkHttp(const speechlinkHttp&) = delete;
  speechlinkHttp& operator=(const speechlinkHttp&) = delete;

  void setCallback(ResultCallback callback) { m_callback = callback; }
  void setLogFile(const std::string& path);
  // Chunked transfer coding, the content type and the "param" header for the following recordings.
  void AsrEngine_new(const std::string& param);
  void recordStart();
  // One chunk; dropped silently when no exchange is open, and the exchange ends when the write fails.
  // False after a failure (reported).
  bool sendChunk(const unsigned char* data, int len);
  void recordStop();
  void recordCancel();
  // Ends the exchange in progress without a report (used after a failure that was reported already).
  void dropExchange();

  // The header value for a parameter text: line breaks (and NUL) removed, so the text cannot end the
  // header early and start another.
  static std::string headerValue(const std::string& param);

  // Calls the callback, when there is one, with a text it may change; an exception it raises stays here.
  static void deliver(ResultCallback callback, int code, const std::string& text);

 private:
  template <class Operation>
  bool guarded(const char* name, Operation operation);
  void report(int code, const std::string& text);
  // Takes the exchange in progress (the body stream of the request), leaving none open.
  std::shared_ptr<SpeechSession> takeExchange(uint64_t& exchange);

  Poco::Net::HTTPRequest m_request;
  std::shared_ptr<SpeechSession> m_exchangeSession;  // null when no exchange is open
  uint64_t m_exchange = 0;
  ResultCallback m_callback = nullptr;
};
