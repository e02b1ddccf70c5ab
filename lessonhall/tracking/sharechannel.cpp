// The channel between the processes that log under one name: a shared mapping (a state byte, then one
// message), the can-read and can-write events that pass the mapping between senders and the main
// reader, the main logger's sign, and the process mutex that lines the senders up.
#include "xlogger.h"

#include "platform/jsonobject.h"
#include "platform/pocojson.h"
#include "sysutil.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

const wchar_t kErrorRecord[] = L"{\"ShareMemory\":\"ShareMemory exception\"}";
constexpr int kRecordMessage = 2;
constexpr int kFlushMessage = 3;
constexpr int kIgnoredMessage = 1;

void report(const char* text, int code) { std::cout << text << code << std::endl; }

std::string recordMessage(int type, const std::wstring& text) {
  Poco::JSON::Object::Ptr message = new Poco::JSON::Object;
  message->set("IPC_METHOD", kRecordMessage);
  message->set("body", sysutil::wideToUtf8(text));
  message->set("key", std::to_string(type));
  return platform::indentedJson(message);
}

std::string flushMessage() {
  Poco::JSON::Object::Ptr message = new Poco::JSON::Object;
  message->set("IPC_METHOD", kFlushMessage);
  return platform::indentedJson(message);
}

// The batch folder ends in the last separator it holds; one without a separator after its first
// character is refused.
bool completeFolder(std::wstring& folder) {
  for (size_t i = folder.size(); i-- > 1;) {
    if (folder[i] == L'\\' || folder[i] == L'/') {
      if (i != folder.size() - 1) folder.push_back(folder[i]);
      return true;
    }
  }
  return false;
}

// The folder in this system's form: callers may still write Windows separators ("...\GlobalLog\"),
// which are ordinary name characters here. Runs of separators after the first are one.
std::wstring normalisedFolder(const std::wstring& folder) {
  std::wstring normal;
  normal.reserve(folder.size());
  for (wchar_t c : folder) {
    if (c == L'\\') c = L'/';
    if (c == L'/' && normal.size() > 1 && normal.back() == L'/') continue;
    normal.push_back(c);
  }
  return normal;
}

}  // namespace

int xLogger::openShareChannel(const std::wstring& name, const std::wstring& batchFolder, int flags, int batchSize) {
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  if (open_ || name.empty()) return 1;
  name_ = name;
  channelName_ = sysutil::wideToUtf8(name);
  batchFolder_ = batchFolder;
  flags_ = flags;
  batchLimit_ = batchSize;
  auto fail = [this] {
    closeChannelObjects();
    return 1;
  };
  if (!completeFolder(batchFolder_)) return fail();
  // Normalised once: the batch files, the folder made here and the folder the uploader is handed are
  // then one and the same.
  batchFolder_ = normalisedFolder(batchFolder_);
  if (!sysutil::createDirectoryPath(batchFolder_)) return fail();

  if (!canRead_.open(channelName_ + "_Event_Share_CanRead_")) {
    report("m_hCanReadEvent CreateEvent: ", canRead_.error());
    return fail();
  }
  if (!canWrite_.open(channelName_ + "_Event_Share_CanWrite_")) {
    report("m_hCanWriteEvent CreateEvent: ", canWrite_.error());
    return fail();
  }
  // Made exclusively: only the process that made the mapping writes its first state, so a process
  // that arrives later cannot clear the state of a reader that already waits.
  if (!mapping_.open(channelName_, kMappingSize, [](void* data, size_t) { static_cast<char*>(data)[0] = '0'; })) {
    report("CreateFileMapping fail:", mapping_.error());
    return fail();
  }

  stop_ = false;
  if (isMainMode()) {
    if (!canRead_.reset() || !canWrite_.set()) return fail();
    signLock_ = std::make_unique<platform::LockFile>(channelName_ + "_Main_Logger_Sign_Mutex_");
    if (!signLock_->lock(platform::LockFile::Mode::Shared)) return fail();
    open_ = true;
    readerThread_ = std::thread([this] { channelReaderLoop(); });
  } else {
    {
      std::lock_guard<std::mutex> queueLock(queueLock_);
      sendQueue_.clear();
      queueSignalled_ = false;
      drained_ = true;
    }
    open_ = true;
    senderThread_ = std::thread([this] { channelSenderLoop(); });
  }
  return 0;
}

int xLogger::shutdown() {
  if (!open_) return 1;
  if (isMainMode()) {
    flushToFiles();
    std::lock_guard<std::recursive_mutex> lock(mainLock_);
    signLock_.reset();  // the main logger's sign goes first, so no sender waits for it any more
  }
  stopThreads();
  std::lock_guard<std::recursive_mutex> lock(mainLock_);
  closeChannelObjects();
  name_.clear();
  channelName_.clear();
  batchFolder_.clear();
  flags_ = 0;
  open_ = false;
  return 0;
}

void xLogger::stopThreads() {
  if (readerThread_.joinable()) {
    stop_ = true;
    canRead_.set();
    readerThread_.join();
  }
  if (senderThread_.joinable()) {
    {
      std::lock_guard<std::mutex> queueLock(queueLock_);
      stop_ = true;
      queueSignalled_ = true;
    }
    queueChanged_.notify_all();
    senderThread_.join();
  }
}

void xLogger::closeChannelObjects() {
  signLock_.reset();
  canRead_.close();
  canWrite_.close();
  mapping_.close();
}

char xLogger::channelState() const {
  auto* view = static_cast<char*>(mapping_.data());
  return view ? __atomic_load_n(view, __ATOMIC_ACQUIRE) : '0';
}

void xLogger::setState(char state) {
  auto* view = static_cast<char*>(mapping_.data());
  if (view) __atomic_store_n(view, state, __ATOMIC_RELEASE);
}

int xLogger::setChannelState(bool waiting) {
  if (!open_) return 1;
  setState(waiting ? '1' : '0');
  return 0;
}

void xLogger::setChannelTimings(const ChannelTimings& timings) {
  waitSliceMs_ = std::max(timings.waitSliceMs, 1);
  sendTimeoutMs_ = std::max(timings.sendTimeoutMs, 0);
}

bool xLogger::isMainLoggerRunning() const {
  return !channelName_.empty() && platform::LockFile::isLocked(channelName_ + "_Main_Logger_Sign_Mutex_");
}

// ---- Main side ----

int xLogger::channelReaderLoop() {
  const char* view = static_cast<const char*>(mapping_.data());
  int result = 0;
  while (!stop_) {
    setState('1');
    if (canRead_.wait() != platform::NamedEvent::WaitResult::Signalled) {
      result = 1;
      break;
    }
    if (stop_) break;
    const char* message = view + 1;
    handleChannelMessage(std::string(message, strnlen(message, kMappingSize - 1)));
    if (!canRead_.reset() || !canWrite_.set()) {
      result = 1;
      break;
    }
  }
  // A sender that waits for the mapping wakes, finds nobody reading and gives up.
  setState('0');
  canWrite_.set();
  return result;
}

void xLogger::handleChannelMessage(const std::string& text) {
  try {
    const Poco::JSON::Object::Ptr message = platform::parseJsonObject(text);
    if (!message) throw std::invalid_argument("no object");
    const int kind = message->has("IPC_METHOD") ? message->get("IPC_METHOD").convert<int>() : kRecordMessage;
    switch (kind) {
      case kIgnoredMessage:
        break;
      case kRecordMessage: {
        std::string key = message->has("key") ? message->get("key").convert<std::string>() : std::string();
        const int type = std::stoi(sysutil::utf8ToWide(key));  // a leading number; throws without one
        std::string body = message->has("body") ? message->get("body").convert<std::string>() : std::string();
        writeRecord(type, sysutil::utf8ToWide(body));
        break;
      }
      case kFlushMessage:
        flushToFiles();
        break;
      default:
        writeRecord(0, kErrorRecord);
        break;
    }
  } catch (...) {
    writeRecord(0, kErrorRecord);
  }
}

// ---- Secondary side ----

void xLogger::queueItem(ChannelItem item) {
  {
    std::lock_guard<std::mutex> queueLock(queueLock_);
    sendQueue_.push_back(std::move(item));
    drained_ = false;
    queueSignalled_ = true;
  }
  queueChanged_.notify_all();
}

int xLogger::channelSenderLoop() {
  while (!stop_) {
    {
      std::unique_lock<std::mutex> queueLock(queueLock_);
      queueChanged_.wait(queueLock, [this] { return queueSignalled_; });
      queueSignalled_ = false;
    }
    for (;;) {
      ChannelItem item;
      {
        std::lock_guard<std::mutex> queueLock(queueLock_);
        if (sendQueue_.empty()) {
          drained_ = true;
          break;
        }
        item = std::move(sendQueue_.front());
        sendQueue_.pop_front();
      }
      // An item that cannot be handed over is dropped, as the main process is not there to take it.
      if (item.kind == ChannelItem::Record) {
        sendRecordToMain(item.type, item.text);
      } else {
        sendFlushToMain();
      }
    }
    queueChanged_.notify_all();
  }
  return 0;
}

int xLogger::sendRecordToMain(int type, const std::wstring& text) {
  return sendMessageToMain(recordMessage(type, text));
}

int xLogger::sendFlushToMain() { return sendMessageToMain(flushMessage()); }

int xLogger::sendMessageToMain(const std::string& message) {
  if (message.size() > kLongestMessage || !mapping_.isOpen()) return 1;
  const int slice = waitSliceMs_;
  const int timeout = sendTimeoutMs_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  if (!processMutex_.lock(timeout)) return 1;
  struct Release {
    platform::NamedMutex& mutex;
    ~Release() { mutex.unlock(); }
  } release{processMutex_};

  if (channelState() == '0') return 1;
  // A main process that died while its reader waited leaves the state at '1' and never frees the
  // mapping: the wait ends when its sign is gone or the time is up, never later.
  for (;;) {
    auto waited = canWrite_.wait(slice);
    if (waited == platform::NamedEvent::WaitResult::Signalled) break;
    if (waited == platform::NamedEvent::WaitResult::Failed) return 1;
    if (!isMainLoggerRunning() || Clock::now() >= deadline) return 1;
  }
  if (channelState() == '0') return 1;
  char* view = static_cast<char*>(mapping_.data());
  std::memcpy(view + 1, message.data(), message.size());
  view[1 + message.size()] = '\0';
  bool reset = canWrite_.reset();
  bool set = canRead_.set();
  return reset && set ? 0 : 1;
}
