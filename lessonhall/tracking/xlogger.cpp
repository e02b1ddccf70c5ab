/*
 * Turns tracking calls into JSON record texts, keeps them per log type in batches_ under keys such
 * as "key_6", and in main mode writes each batch as one file into the batch folder through a
 * hidden name and a rename. In secondary mode, writeRecord and flushToFiles only push ChannelItems
 * onto the send queue that the channel's sender thread empties. Common parameters live in a flat
 * map, plus a nested JSON object for dotted keys that is mirrored into that map. Automatic records
 * and the session file build on both. mainLock_ is recursive because writeRecord calls
 * flushToFiles while holding it.
 */
#include "xlogger.h"

#include "directupload.h"
#include "platform/jsonobject.h"
#include "platform/paths.h"
#include "platform/pocojson.h"
#include "platform/sysfacts.h"
#include "sysutil.h"

#include <Poco/JSON/Array.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using StringMap = std::map<std::string, std::string>;

// A log type keeps at most this many batches of records while its files cannot be written.
constexpr size_t kBacklogBatches = 100;
// After consecutive failing flushes the delay runs 1000, 2000, 4000 … 64000 ms and then stays at
// 64000.
constexpr int kFirstRetryDelayMs = 1000;
constexpr int kLongestRetryDelayMs = 64000;

std::string nowMillisText() { return std::to_string(sysutil::systemTimeToUnixMillis(sysutil::SystemTime{})); }

// Type 6 gives L"key_6"; writeRecord and pendingRecords must build keys the same way to find the
// same batch.
std::wstring batchKey(int type) { return L"key_" + std::to_wstring(type); }

// A trailing CR is dropped so an id saved with CRLF reads the same. An existing empty file still
// returns true with an empty line, so callers test for emptiness.
bool readFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// write may take fewer bytes than asked, so it loops. EINTR is retried, and a zero-byte write
// counts as failure so the loop cannot spin.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

// Digits are prepended as they come. 100 gives 100 % 36 = 28 ('s'), then 100 / 36 = 2 ('2'), so
// the result is "2s".
std::string toBase36(uint64_t value) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  return text;
}

// The random part is scaled by 36^4 but not zero-padded, so 0 adds only "0" and the id's length
// varies.
std::string sessionIdText(uint64_t millis, int randomValue) {
  return toBase36(millis) + toBase36(static_cast<uint64_t>(randomValue / 32767.0 * 1679616.0));
}

// The process mutex's name holds no channel name, so senders of every channel share it. Keys in
// reservedCommonKeys_ are silently ignored by setCommonParam and removeCommonParam.
xLogger::xLogger()
    : processMutex_("_xLogger_mutex_"),
      nestedCommon_(new Poco::JSON::Object),
      reservedCommonKeys_{"fr", "i", "mc", "sv", "s", "l", "av", "ip", "sdkType", "sdkVN"} {}

xLogger::~xLogger() {
  // Records still pending are the owner's to write (shutdown); here only the threads must end, as
  // they use this object.
  stopThreads();
  // The objects are closed only after the threads are joined, because the reader thread reads the
  // mapping's view.
  closeChannelObjects();
}

// ---- Records and batches ----

std::string xLogger::buildRecordJson(const std::string& name, const StringMap& content, const StringMap& common,
                                     const std::string& url) {
  // Any Poco exception gives an empty text. writeRecord still stores it, and flushToFiles sends it
  // as the text "{}".
  try {
    Poco::JSON::Object::Ptr contentObject = new Poco::JSON::Object;
    if (!name.empty()) contentObject->set("DotName", name);
    for (const auto& pair : content) contentObject->set(pair.first, pair.second);
    Poco::JSON::Object::Ptr commonObject = new Poco::JSON::Object;
    for (const auto& pair : common) commonObject->set(pair.first, pair.second);
    Poco::JSON::Object::Ptr record = new Poco::JSON::Object;
    record->set("ContentParam", contentObject);
    record->set("CommonParam", commonObject);
    record->set("url", url);
    return platform::indentedJson(record);
  } catch (...) {
    return std::string();
  }
}

int xLogger::log(int type, const std::string& name, const StringMap& content, const StringMap& common,
                 const std::string& url) {
  try {
    switch (type) {
      case 1:
      case 2:
      case 3:
        return writeRecord(type, sysutil::utf8ToWide(buildRecordJson(name, content, common, url)));
      case 4:
        return uploadRecords(name, content, common, url) ? 0 : 1;
      case 6: {
        // The logger's pairs are copied under the lock, so the record is built without holding it.
        StringMap own;
        {
          std::lock_guard<std::recursive_mutex> lock(mainLock_);
          // "t" is written into commonParams_ itself, so the last timestamp stays visible through
          // commonParams().
          commonParams_["t"] = nowMillisText();
          own = commonParams_;
        }
        return writeRecord(6, sysutil::utf8ToWide(buildRecordJson(name, content, own, url)));
      }
      default:
        return 1;
    }
  } catch (...) {
    return 1;
  }
}

int xLogger::writeRecord(int type, const std::wstring& text) {
  // open_ is checked again under the lock, because shutdown may close the channel between the two
  // checks.
  if (!open_) return 1;
  try {
    // Queued even when no main logger runs; the sender thread drops such items later.
    if (!isMainMode()) {
      std::lock_guard<std::recursive_mutex> lock(mainLock_);
      queueItem({ChannelItem::Record, type, text});
      return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(mainLock_);
    if (!open_) return 1;
    const std::wstring key = batchKey(type);
    auto found = batches_.find(key);
    if (found == batches_.end()) {
      // The header, with its timestamps, is made only for a type's first record and kept, so later
      // batch files of that type carry the same header.
      batches_[key] = RecordBatch{makeBatchHeader(type), {text}};
    } else {
      std::deque<std::wstring>& records = found->second.records;
      records.push_back(text);
      while (records.size() > backlogLimit()) records.pop_front();
    }
    // Every type is checked, not just this one. A type left full by a failed write therefore
    // triggers a flush on any new record once retryAfter_ has passed. A batchLimit_ of 0 or less
    // counts as 1, so each record flushes.
    bool full = std::any_of(batches_.begin(), batches_.end(), [this](const auto& entry) {
      return entry.second.records.size() >= static_cast<size_t>(std::max(batchLimit_, 1));
    });
    // retryAfter_ starts at the clock's epoch, so before any failure this test is always true.
    if (full && std::chrono::steady_clock::now() >= retryAfter_) flushToFiles();
    return 0;
  } catch (...) {
    return 1;
  }
}

std::wstring xLogger::makeBatchHeader(int type) {
  try {
    Poco::JSON::Object::Ptr header = new Poco::JSON::Object;
    header->set("logtype", std::to_string(type));
    // The 32-bit millisecond tick count since start-up, as the service expects it.
    header->set("startTimestamp", static_cast<uint64_t>(platform::monotonicMillis() & 0xFFFFFFFFu));
    header->set("serverTimestamp", sysutil::systemTimeToUnixMillis(sysutil::SystemTime{}));
    return sysutil::utf8ToWide(platform::indentedJson(header));
  } catch (...) {
    return std::wstring();
  }
}

int xLogger::flushToFiles() {
  if (!open_) return 1;
  if (!isMainMode()) {
    std::unique_lock<std::recursive_mutex> lock(mainLock_);
    queueItem({ChannelItem::Flush, 0, std::wstring()});
    // With no main logger, 1 comes back at once; the queued flush is still handed to the sender,
    // which gives it up.
    if (!isMainLoggerRunning()) return 1;
    // Waits only while the main logger runs: the sender gives each message up once it is gone.
    std::unique_lock<std::mutex> queueLock(queueLock_);
    while (!drained_) {
      // Waits in slices so the main logger is checked every waitSliceMs_. The queue lock is
      // released around that check so the sender can keep draining.
      queueChanged_.wait_for(queueLock, std::chrono::milliseconds(waitSliceMs_.load()));
      if (drained_) break;
      queueLock.unlock();
      bool running = isMainLoggerRunning();
      queueLock.lock();
      if (!running && !drained_) return 1;
    }
    return 0;
  }
  // Every non-empty type is written, including batches below batchLimit_, each as its own file.
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  if (!open_) return 1;
  int result = 0;
  bool writeFailed = false;
  for (auto& entry : batches_) {
    RecordBatch& batch = entry.second;
    if (batch.records.empty()) continue;
    // A type whose header could not be built keeps its records queued (the backlog limit still
    // caps them) and does not start the retry delay.
    if (batch.header.empty()) {
      result = 1;
      continue;
    }
    std::string text;
    try {
      Poco::JSON::Object::Ptr header = platform::parseJsonObject(sysutil::wideToUtf8(batch.header));
      if (!header) {
        result = 1;
        continue;
      }
      Poco::JSON::Array::Ptr records = new Poco::JSON::Array;
      for (const auto& record : batch.records) {
        if (record.empty()) {
          records->add(std::string("{}"));
          continue;
        }
        const std::string recordText = sysutil::wideToUtf8(record);
        const Poco::JSON::Object::Ptr object = platform::parseJsonObject(recordText);
        // A record that is no JSON object must not cost the rest of its batch: it travels as text.
        if (object) {
          records->add(object);
        } else {
          records->add(recordText);
        }
      }
      // The file holds the header's fields plus "extData", the array of that batch's records.
      header->set("extData", records);
      text = platform::indentedJson(header);
    } catch (...) {
      result = 1;
      continue;
    }
    // Records leave the queue only once their file is written, so a failed write loses nothing.
    if (!writeBatchFile(text)) {
      ++failedWrites_;
      writeFailed = true;
      result = 1;
      continue;
    }
    batch.records.clear();
  }
  if (writeFailed) {
    // A failure after a successful flush restarts at 1000 ms, because a success resets the delay
    // to 0.
    retryDelayMs_ = retryDelayMs_ == 0 ? kFirstRetryDelayMs : std::min(retryDelayMs_ * 2, kLongestRetryDelayMs);
    retryAfter_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryDelayMs_);
  } else {
    retryDelayMs_ = 0;
    retryAfter_ = {};
  }
  return result;
}

// With the default batchLimit_ of 50, a type keeps up to 5000 records; the 5001st pushes out the
// oldest.
size_t xLogger::backlogLimit() const {
  return static_cast<size_t>(std::max(batchLimit_, 1)) * kBacklogBatches;
}

size_t xLogger::failedBatchWrites() const {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  return failedWrites_;
}

bool xLogger::writeBatchFile(const std::string& text) {
  // A fresh GUID per file keeps batch names distinct; O_EXCL makes open fail rather than reuse an
  // existing name.
  const std::string guid = sysutil::wideToUtf8(sysutil::formatGuid());
  if (guid.empty()) return false;
  const std::string folder = sysutil::wideToUtf8(batchFolder_);
  // Written under a hidden name and renamed, so the uploader never sees a half-written batch.
  const std::string partial = folder + "." + guid + ".part";
  // batchFolder_ already ends in a separator (openShareChannel completes it), so plain
  // concatenation forms the path.
  const std::string target = folder + guid;
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(partial.c_str(), flags, 0600);
  // Only a missing folder is retried, and only once.
  if (fd < 0 && errno == ENOENT && sysutil::createDirectoryPath(batchFolder_)) {
    fd = ::open(partial.c_str(), flags, 0600);  // the folder went away: it is made again
  }
  if (fd < 0) return false;
  bool written = writeAll(fd, text);
  // close can report a write error that surfaced late, so its result counts too.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(partial.c_str(), target.c_str()) != 0) {
    ::unlink(partial.c_str());
    return false;
  }
  return true;
}

bool xLogger::uploadRecords(const std::string& name, const StringMap& content, const StringMap& common,
                            const std::string& url) {
  return uploadTrackingRecord(name, content, common, url);
}

// ---- Common parameters ----

int xLogger::setCommonParam(const std::string& key, const std::string& value) {
  if (std::find(reservedCommonKeys_.begin(), reservedCommonKeys_.end(), key) != reservedCommonKeys_.end()) return 0;
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  // An undotted key goes only to the flat map, never into nestedCommon_.
  if (key.find('.') == std::string::npos) {
    commonParams_[key] = value;
    return 0;
  }
  // "a.b" = "v" makes nestedCommon_ {"a":{"b":"v"}}, and syncCommonMap then stores
  // commonParams_["a"] as that object's JSON text.
  std::vector<std::string> path = sysutil::splitString(key, ".");
  if (path.empty()) return 0;
  Poco::JSON::Object::Ptr object = nestedCommon_;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    Poco::JSON::Object::Ptr next = object->getObject(path[i]);
    if (!next) {
      next = new Poco::JSON::Object;
      object->set(path[i], next);
    }
    object = next;
  }
  object->set(path.back(), value);
  syncCommonMap();
  return 0;
}

int xLogger::removeCommonParam(const std::string& key) {
  if (std::find(reservedCommonKeys_.begin(), reservedCommonKeys_.end(), key) != reservedCommonKeys_.end()) return 0;
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  // An undotted key is removed from nestedCommon_'s top level as well as erased from the flat map
  // afterwards.
  std::vector<std::string> path = sysutil::splitString(key, ".");
  if (!path.empty()) {
    Poco::JSON::Object::Ptr object = nestedCommon_;
    for (size_t i = 0; object && i + 1 < path.size(); ++i) object = object->getObject(path[i]);
    if (!object) return 0;  // a missing or non-object segment: nothing changes
    object->remove(path.back());
  }
  syncCommonMap();
  if (key.find('.') == std::string::npos) commonParams_.erase(key);
  return 0;
}

// Only adds or overwrites names: a top-level name gone from nestedCommon_ keeps its old flat
// entry.
void xLogger::syncCommonMap() {
  std::vector<std::string> names;
  nestedCommon_->getNames(names);
  for (const auto& name : names) {
    Poco::Dynamic::Var value = nestedCommon_->get(name);
    Poco::JSON::Object::Ptr object = nestedCommon_->getObject(name);
    commonParams_[name] = object ? platform::indentedJson(object) : value.convert<std::string>();
  }
}

StringMap xLogger::commonParams() const {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  return commonParams_;
}

// ---- Automatic records and the session file ----

void xLogger::setAutoRecords(bool on) { autoRecords_ = on; }

void xLogger::setExcludedPages(const std::list<std::string>& pages) {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  excludedPages_ = pages;
}

int xLogger::writeAutoRecord(const std::string& name, const StringMap& content, const std::string& url) {
  StringMap own;
  {
    std::lock_guard<std::recursive_mutex> lock(mainLock_);
    commonParams_["t"] = nowMillisText();
    own = commonParams_;
  }
  return writeRecord(6, sysutil::utf8ToWide(buildRecordJson(name, content, own, url)));
}

int xLogger::writePageRecord(const std::string& name, const std::string& page, const std::string& url) {
  // Returns 0 whether or not a record is written.
  if (!autoRecords_) return 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mainLock_);
    if (std::find(excludedPages_.begin(), excludedPages_.end(), page) != excludedPages_.end()) return 0;
  }
  // viewScreenStart on page "home" gives the content {"viewScreenStart":"home"}.
  writeAutoRecord(name, {{name, page}}, url);
  return 0;
}

int xLogger::viewScreenStart(const std::string& page, const std::string& url) {
  return writePageRecord("viewScreenStart", page, url);
}

int xLogger::viewScreenEnd(const std::string& page, const std::string& url) {
  return writePageRecord("viewScreenEnd", page, url);
}

void xLogger::appStart(const std::string& url) {
  if (autoRecords_) writeAutoRecord("appStart", {}, url);
}

int xLogger::appEnd(const std::string& url) {
  if (!autoRecords_) return 0;
  writeAutoRecord("appEnd", {}, url);
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  // 1 when the session file was deleted, 0 when it could not be (for example, when it is absent).
  return ::unlink(sessionFilePath().c_str()) == 0 ? 1 : 0;
}

std::string xLogger::sessionFilePath() {
  return platform::joinPath(sysutil::wideToUtf8(sysutil::localAppDataDirectory()), "Lumora/sessionID");
}

// A session file still present means the previous run never reached appEnd, which deletes it. Its
// id becomes "sid", and an appEnd with end_type "exception" is written for it.
void xLogger::reportPreviousSessionEnd() {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  if (!autoRecords_) return;
  const std::string file = sessionFilePath();
  std::string line;
  if (!readFirstLine(file, line)) return;
  if (!line.empty()) commonParams_["sid"] = line;
  writeAutoRecord("appEnd", {{"end_type", "exception"}}, std::string());
  ::unlink(file.c_str());
}

namespace {

std::string newSessionIdText() {
  // Seeded with the current second; the generator is our own, so nobody else's random sequence moves.
  std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
  // minstd_rand yields 1 to 2147483646, and % 32768 brings that to 0 to 32767. Two calls within
  // one second get the same random part, but their millisecond parts still differ.
  return sessionIdText(sysutil::currentTimeMillis(), static_cast<int>(generator() % 32768));
}

}  // namespace

// Only the file changes, not "sid"; loadSessionId must follow for records to carry this id. No
// newline is written, which readFirstLine accepts.
void xLogger::writeSessionId() {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  std::ofstream out(sessionFilePath(), std::ios::binary | std::ios::trunc);
  if (out) out << newSessionIdText();
}

void xLogger::loadSessionId() {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  std::string line;
  if (readFirstLine(sessionFilePath(), line) && !line.empty()) commonParams_["sid"] = line;
}

void xLogger::newSessionId() {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  commonParams_["sid"] = newSessionIdText();
}

std::wstring xLogger::batchFolder() const {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  return batchFolder_;
}

// Records not yet in a file; 0 for a type that never logged.
size_t xLogger::pendingRecords(int type) const {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  auto found = batches_.find(batchKey(type));
  return found == batches_.end() ? 0 : found->second.records.size();
}
