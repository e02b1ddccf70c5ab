#pragma once

#include "connectionpool.h"
#include "connectionsettings.h"
#include "deadlinewatch.h"
#include "netkernel/netkernel.h"
#include "nettask.h"
#include "taskcontrol.h"
#include "workerpool.h"

#include <Poco/Crypto/OpenSSLInitializer.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace netkernel {

// The process-wide asynchronous HTTP object: task ids, the table of running tasks for stop, the settings
// that new tasks take, and the worker pools. GET and POST have workers of their own, so an API request
// never waits behind downloads and uploads, which may run for minutes.
class AsyncHttpNetwork final : public IXAsyncHttpNetwork, private TaskOwner {
 public:
  AsyncHttpNetwork();
  // At process exit: unfinished tasks are stopped and their events deleted without further callbacks,
  // since their receivers may already be gone.
  ~AsyncHttpNetwork() override;

  void initialize(const NetKernel::XNetKernelSettings& settings);
  void uninitialize();

  int setProxy(const std::string& host, int port) override;
  int setMaxThreads(int count) override;
  int setMaxConnectTimeout(int ms) override;
  int setMaxReceiveTimeout(int ms) override;
  int get(const std::string& url, IXAsyncHttpEvent* event, XHttpRequestOptions options) override;
  int post(const std::string& url, const std::string& body, IXAsyncHttpEvent* event,
           XHttpRequestOptions options) override;
  int download(XHttpDownloadParam param, IXAsyncHttpEvent* event) override;
  int upload(XHttpUploadParam param, IXAsyncHttpEvent* event) override;
  int stop(int taskId) override;
  int setLogHook(XNetLogHook hook, void* context, int minLevel, int flags) override;

 private:
  template <class Task, class... Args>
  int submit(WorkerPool& pool, IXAsyncHttpEvent* event, Args&&... args);
  void start();  // mutex_ held: later tasks take a fresh TLS context and connections of their own
  void taskEnded(int taskId) override;  // forgets the task
  void taskLog(int level, const std::string& text) override;

  // OpenSSL is started before this object and so ends after it at exit: the workers, and the per-thread
  // state OpenSSL frees as each of them ends, are gone first.
  Poco::Crypto::OpenSSLInitializer openSsl_;
  std::mutex mutex_;
  bool started_ = false;
  ConnectionPool::Limits poolLimits_;
  bool uninitializing_ = false;
  ConnectionSettings connection_;
  std::unordered_map<int, std::shared_ptr<TaskControl>> tasks_;
  XNetLogHook logHook_ = nullptr;
  void* logContext_ = nullptr;
  int logLevel_ = 0;
  std::atomic<int> logFloor_{kNoLogFloor};  // logLevel_ while a hook is set
  static constexpr int kNoLogFloor = 1 << 30;
  std::atomic<int> nextId_{1};
  std::atomic<bool> quiet_{false};
  DeadlineWatch deadlines_;  // ends after the workers: a task may still leave its watch as it ends
  WorkerPool requests_;
  WorkerPool transfers_;
};

}  // namespace netkernel
