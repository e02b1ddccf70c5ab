#pragma once

#include "platform/namedobjects.h"

#include <Poco/JSON/Object.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The records of one log type waiting for their batch file: the batch header (made when the first
// record of the type arrived, kept for the logger's life) and the record texts in arrival order.
struct RecordBatch {
  std::wstring header;
  std::deque<std::wstring> records;
};

// One item of a secondary logger's send queue.
struct ChannelItem {
  enum Kind { Record = 0, Flush = 1 };
  int kind = Record;
  int type = 0;       // log type of a record
  std::wstring text;  // record text; empty for a flush
};

// How long a secondary logger waits for the main logger. A waiting sender looks every slice whether
// the main logger still runs, and gives a message up when it is gone or when the mapping stays busy
// longer than the send time-out; a flush waits only while the main logger runs.
struct ChannelTimings {
  int waitSliceMs = 100;
  int sendTimeoutMs = 10000;
};

// The tracking logger: builds tracking records as JSON texts, groups them per log type into batches and
// writes each full batch as one file into the batch folder, from which the uploader takes them. In
// main mode it also reads the records that secondary processes of the same channel name hand over
// through a shared mapping; in secondary mode it hands its own records to that main process.
class xLogger {
 public:
  static constexpr size_t kMappingSize = 16384;
  // The message and its NUL fill the mapping after the state byte.
  static constexpr size_t kLongestMessage = kMappingSize - 2;
  static constexpr int kMainMode = 1;

  xLogger();
  virtual ~xLogger();
  xLogger(const xLogger&) = delete;
  xLogger& operator=(const xLogger&) = delete;

  // ---- Records and batches ----

  // The record's JSON text: "ContentParam" ("DotName" = name unless empty, then the content pairs),
  // "CommonParam" (the common pairs) and "url". Empty when it cannot be built.
  std::string buildRecordJson(const std::string& name, const std::map<std::string, std::string>& content,
                              const std::map<std::string, std::string>& common, const std::string& url);
  // Types 1 to 3 batch a record with the caller's common pairs, type 6 with the logger's own (after
  // setting "t"), type 4 is uploaded at once; 0 when queued (or uploaded), else 1.
  int log(int type, const std::string& name, const std::map<std::string, std::string>& content,
          const std::map<std::string, std::string>& common, const std::string& url);
  // Stores a ready record text under its type (main mode) or queues it for the main process.
  int writeRecord(int type, const std::wstring& text);
  std::wstring makeBatchHeader(int type);
  // Writes every pending batch as a file (main mode) or asks the main process to (secondary mode).
  int flushToFiles();

  // One record straight to the tracking-log service (log type 4); true when the service took it.
  bool uploadRecords(const std::string& name, const std::map<std::string, std::string>& content,
                     const std::map<std::string, std::string>& common, const std::string& url);

  // ---- Common parameters and automatic records ----

  int setCommonParam(const std::string& key, const std::string& value);
  int removeCommonParam(const std::string& key);
  std::map<std::string, std::string> commonParams() const;

  void setAutoRecords(bool on);
  void setExcludedPages(const std::list<std::string>& pages);
  int viewScreenStart(const std::string& page, const std::string& url);
  int viewScreenEnd(const std::string& page, const std::string& url);
  void appStart(const std::string& url);
  int appEnd(const std::string& url);
  void reportPreviousSessionEnd();
  void writeSessionId();
  void loadSessionId();
  void newSessionId();
  // "Lumora/sessionID" under the local application-data folder.
  static std::string sessionFilePath();

  // ---- Channel between processes ----

  int openShareChannel(const std::wstring& name, const std::wstring& batchFolder, int flags, int batchSize);
  // Main mode writes what is pending first; either mode stops its thread and closes the channel.
  int shutdown();
  bool isMainLoggerRunning() const;
  int sendRecordToMain(int type, const std::wstring& text);
  int sendFlushToMain();
  // Hands one message text over the mapping to the main process; 1 when it could not.
  int sendMessageToMain(const std::string& message);
  int setChannelState(bool waiting);
  bool isMainMode() const { return (flags_.load() & kMainMode) != 0; }
  bool isOpen() const { return open_.load(); }
  std::wstring batchFolder() const;
  size_t pendingRecords(int type) const;
  // Records a log type keeps waiting for their file at most: beyond it the oldest are dropped, as a
  // batch that cannot be written is lost, so memory stays flat while the disk is full.
  size_t backlogLimit() const;
  // Batch files that could not be written since the logger was made.
  size_t failedBatchWrites() const;
  void setChannelTimings(const ChannelTimings& timings);

 private:
  int channelReaderLoop();
  int channelSenderLoop();
  void handleChannelMessage(const std::string& text);
  void closeChannelObjects();
  void stopThreads();
  bool writeBatchFile(const std::string& text);
  int writeAutoRecord(const std::string& name, const std::map<std::string, std::string>& content,
                      const std::string& url);
  // A page record: the content's one pair is the record name and the page; none for excluded pages.
  int writePageRecord(const std::string& name, const std::string& page, const std::string& url);
  void syncCommonMap();
  void queueItem(ChannelItem item);
  char channelState() const;
  void setState(char state);

  mutable std::recursive_mutex mainLock_;  // batches, common parameters, channel state
  std::wstring name_;
  std::string channelName_;  // name_ in UTF-8, for the named objects
  std::wstring batchFolder_;
  std::atomic<int> flags_{kMainMode};
  int batchLimit_ = 50;
  std::map<std::wstring, RecordBatch> batches_;
  // After a batch file could not be written, the flushes that full batches trigger wait a while
  // (doubling) instead of trying again with every record.
  std::chrono::steady_clock::time_point retryAfter_{};
  int retryDelayMs_ = 0;
  size_t failedWrites_ = 0;
  std::atomic<bool> open_{false};
  platform::NamedMutex processMutex_;

  std::map<std::string, std::string> commonParams_;
  std::atomic<bool> autoRecords_{false};
  std::list<std::string> excludedPages_;
  Poco::JSON::Object::Ptr nestedCommon_;
  const std::vector<std::string> reservedCommonKeys_;

  // The channel.
  platform::SharedMemory mapping_;
  platform::NamedEvent canRead_;
  platform::NamedEvent canWrite_;
  std::unique_ptr<platform::LockFile> signLock_;
  std::thread readerThread_;
  std::thread senderThread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> waitSliceMs_{ChannelTimings{}.waitSliceMs};
  std::atomic<int> sendTimeoutMs_{ChannelTimings{}.sendTimeoutMs};

  mutable std::mutex queueLock_;
  std::condition_variable queueChanged_;
  std::deque<ChannelItem> sendQueue_;
  bool queueSignalled_ = false;  // the auto-reset queue event
  bool drained_ = true;          // the manual-reset drained event
};

// Base-36 digits (0-9, a-z), most significant first, "0" for zero.
std::string toBase36(uint64_t value);
// A session id: the time in milliseconds in base 36, then a random value of 0 to 32767 scaled to four
// base-36 digits.
std::string sessionIdText(uint64_t millis, int randomValue);
