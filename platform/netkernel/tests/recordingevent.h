/*
 * Gives tests a record of the callbacks the core makes on one task's event, readable after the
 * core has deleted that event. RecordingEvent writes each callback's name and arguments into a
 * TaskRecord shared with the test, under the record's mutex, and wakes the record's waiters. Final
 * callbacks also go through finish, which counts them, so a test can check that exactly one came.
 * The event's destructor marks the record deleted, which is what waitDeleted waits for.
 */
#pragma once

#include "netkernel/netkernel.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// What the core told one task's event, kept beyond the event's life (the core deletes the event).
struct TaskRecord {
  // Which kind of final callback came last; None until any arrives.
  enum class Final { None, Success, Failed, Download, Upload };

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;  // callback names in order
  int finals = 0;                  // final callbacks seen
  bool deleted = false;
  bool alive = true;               // what isEventAlive answers

  Final final = Final::None;
  int code = 0;
  std::string message;
  std::string url;
  std::string body;
  uint64_t bodyLength = 0;
  std::string contentType;
  std::vector<std::string> logs;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::vector<int> taskIds;  // ids carried by the transfer callbacks
  NetKernel::XHttpDownloadResult download;
  NetKernel::XHttpUploadResult upload;

  // Waits until the core deleted the event (after its final callback).
  bool waitDeleted(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before the first wait and after every wake, so a deletion that
    // happened earlier returns at once; false only when the timeout passes with deleted still
    // unset.
    return changed.wait_for(lock, timeout, [&] { return deleted; });
  }
  bool waitForCall(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex);
    // Scans the whole call list on each wake, so a call recorded before this wait began also
    // counts.
    return changed.wait_for(lock, timeout, [&] {
      for (const auto& call : calls) {
        if (call == name) return true;
      }
      return false;
    });
  }
  size_t count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t n = 0;
    for (const auto& call : calls) n += call == name ? 1 : 0;
    return n;
  }
};

class RecordingEvent : public IXAsyncHttpEvent {
 public:
  explicit RecordingEvent(std::shared_ptr<TaskRecord> record) : record_(std::move(record)) {}
  // Runs when the core deletes the event; record_ still holds the record, so the flag stays
  // readable by the test afterwards.
  ~RecordingEvent() override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->deleted = true;
    record_->changed.notify_all();
  }

  void onHttpFailed(int code, const std::string& message) override {
    finish("failed", TaskRecord::Final::Failed, [&](TaskRecord& r) {
      r.code = code;
      r.message = message;
    });
  }
  int onHttpSuccess(const std::string& url, const std::string& body, uint64_t length,
                    const std::string& contentType) override {
    finish("success", TaskRecord::Final::Success, [&](TaskRecord& r) {
      r.url = url;
      r.body = body;
      r.bodyLength = length;
      r.contentType = contentType;
    });
    // Always reports 0 to the core, whatever the reply.
    return 0;
  }
  void onHttpLog(const std::string& text) override {
    note("log", [&](TaskRecord& r) { r.logs.push_back(text); });
  }
  void onDownloadStart(int taskId) override {
    note("downloadStart", [&](TaskRecord& r) { r.taskIds.push_back(taskId); });
  }
  void onDownloadFinished(int taskId, const NetKernel::XHttpDownloadResult& result) override {
    finish("downloadFinished", TaskRecord::Final::Download, [&](TaskRecord& r) {
      r.taskIds.push_back(taskId);
      r.download = result;
    });
  }
  void onUploadStart(int taskId) override {
    note("uploadStart", [&](TaskRecord& r) { r.taskIds.push_back(taskId); });
  }
  void onUploadFinished(int taskId, const NetKernel::XHttpUploadResult& result) override {
    finish("uploadFinished", TaskRecord::Final::Upload, [&](TaskRecord& r) {
      r.taskIds.push_back(taskId);
      r.upload = result;
    });
  }
  void onProgress(int taskId, int64_t done, int64_t total) override {
    note("progress", [&](TaskRecord& r) {
      r.taskIds.push_back(taskId);
      r.progress.emplace_back(done, total);
    });
  }
  bool isEventAlive() override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->alive;
  }

 private:
  template <class Fill>
  void note(const char* name, Fill fill) {
    // Name, data and notify happen under one lock, so a waiter that sees the name also sees its
    // data.
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->calls.push_back(name);
    fill(*record_);
    record_->changed.notify_all();
  }
  template <class Fill>
  void finish(const char* name, TaskRecord::Final final, Fill fill) {
    // A second final callback raises finals to 2, which the tests' runGet and runPost check
    // against 1.
    note(name, [&](TaskRecord& r) {
      ++r.finals;
      r.final = final;
      fill(r);
    });
  }

  std::shared_ptr<TaskRecord> record_;
};

// A fresh record and an event that writes into it (the core takes the event).
inline std::pair<std::shared_ptr<TaskRecord>, IXAsyncHttpEvent*> recordedEvent() {
  auto record = std::make_shared<TaskRecord>();
  // The raw pointer goes to the core, which deletes it; the returned shared_ptr keeps the record
  // alive for the test.
  return {record, new RecordingEvent(record)};
}
