/*
 * Implements the process-wide HTTP object. Each get, post, download or upload becomes a task that
 * takes a copy of the current connection settings under the mutex. The task is entered in the task
 * table under a fresh id and posted to one of two worker pools. The table lets stop reach a task's
 * control until the task reports its end through taskEnded. start, run by initialize or lazily by
 * the first task, gives later tasks a new TLS context and connection pool. uninitialize stops
 * every task, shuts both pools down and drops the pool of kept-alive connections.
 */
#include "asynchttpnetwork.h"

#include <Poco/Net/SSLManager.h>

#include <algorithm>
#include <cstdlib>

namespace netkernel {

AsyncHttpNetwork::AsyncHttpNetwork()
    : requests_(NetKernel::XNetKernelSettings().maxThreads), transfers_(NetKernel::XNetKernelSettings().maxThreads) {
  // Made before this object is complete, the TLS manager outlives it at exit, while the workers end.
  Poco::Net::SSLManager::instance();
}

AsyncHttpNetwork::~AsyncHttpNetwork() {
  // Set before the shutdown, so tasks still ending read it through their hooks.
  quiet_ = true;
  uninitialize();
}

void AsyncHttpNetwork::start() {
  connection_.tls = std::make_shared<TlsClientContext>();
  if (connection_.pool) connection_.pool->close();  // tasks still running close theirs when they end
  // With maxIdlePerPlace 0 no pool is made, so every request opens and closes its own connection.
  connection_.pool = poolLimits_.maxIdlePerPlace > 0 ? std::make_shared<ConnectionPool>(poolLimits_) : nullptr;
  started_ = true;
}

void AsyncHttpNetwork::initialize(const NetKernel::XNetKernelSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Negative settings clamp to 0: for example, -5 idle connections per host becomes 0, which turns
  // keep-alive off.
  poolLimits_.maxIdlePerPlace = static_cast<size_t>(std::max(0, settings.maxIdleConnectionsPerHost));
  poolLimits_.idleTimeout = std::chrono::milliseconds(std::max(0, settings.idleConnectionTimeoutMs));
  start();
  connection_.maxRequestTimeMs = settings.maxRequestTimeMs;
  requests_.setMaxThreads(settings.maxThreads);
  transfers_.setMaxThreads(settings.maxThreads);
}

void AsyncHttpNetwork::uninitialize() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    uninitializing_ = true;
    // Stopping under the lock while uninitializing_ is set means a task submitted at the same
    // moment is stopped by submit instead of slipping through.
    for (auto& task : tasks_) task.second->stop();
  }
  // The queued and running tasks end as cancelled, with their final callbacks.
  requests_.shutdown();
  transfers_.shutdown();
  std::lock_guard<std::mutex> lock(mutex_);
  // A call made on a worker thread leaves the core started and its pool in place; only other
  // threads end the start.
  if (!requests_.onWorkerThread() && !transfers_.onWorkerThread()) {
    started_ = false;
    if (connection_.pool) connection_.pool->close();
    connection_.pool.reset();
  }
  uninitializing_ = false;
}

template <class Task, class... Args>
int AsyncHttpNetwork::submit(WorkerPool& pool, IXAsyncHttpEvent* event, Args&&... args) {
  // Ids start at 1 and grow with each call, whether or not the task is accepted by its pool.
  const int id = nextId_.fetch_add(1);
  TaskHooks hooks;
  hooks.owner = this;
  hooks.logFloor = &logFloor_;
  hooks.quiet = &quiet_;
  hooks.deadlines = &deadlines_;
  std::shared_ptr<Task> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) start();  // a start by itself keeps the thread limit as it is
    task = std::make_shared<Task>(id, connection_, event, hooks, std::forward<Args>(args)...);
    // The table holds the task's control, not the task, so stop can reach it under the mutex until
    // taskEnded erases it.
    auto inserted = tasks_.emplace(id, NetTask::controlOf(task));
    if (uninitializing_) inserted.first->second->stop();
  }
  if (!pool.post([task] { task->run(); })) {
    NetTask::controlOf(task)->stop();
    task->run();  // the pool is being shut down: the task ends at once, as cancelled
  }
  return id;
}

int AsyncHttpNetwork::get(const std::string& url, IXAsyncHttpEvent* event, XHttpRequestOptions options) {
  return submit<RequestTask>(requests_, event, std::string("GET"), url, std::string(), std::move(options));
}

int AsyncHttpNetwork::post(const std::string& url, const std::string& body, IXAsyncHttpEvent* event,
                           XHttpRequestOptions options) {
  return submit<RequestTask>(requests_, event, std::string("POST"), url, body, std::move(options));
}

int AsyncHttpNetwork::download(XHttpDownloadParam param, IXAsyncHttpEvent* event) {
  return submit<DownloadTask>(transfers_, event, std::move(param));
}

int AsyncHttpNetwork::upload(XHttpUploadParam param, IXAsyncHttpEvent* event) {
  return submit<UploadTask>(transfers_, event, std::move(param));
}

int AsyncHttpNetwork::stop(int taskId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tasks_.find(taskId);
  // -1 for an id never issued or one whose task already ended and was erased.
  if (it == tasks_.end()) return -1;
  it->second->stop();
  return 0;
}

void AsyncHttpNetwork::taskEnded(int taskId) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.erase(taskId);
}

int AsyncHttpNetwork::setProxy(const std::string& host, int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  connection_.proxyHost = host;
  connection_.proxyPort = port;
  return 0;
}

int AsyncHttpNetwork::setMaxThreads(int count) {
  // Counts below 1 are refused; both pools get the same limit.
  if (count < 1) return -1;
  requests_.setMaxThreads(count);
  transfers_.setMaxThreads(count);
  return 0;
}

int AsyncHttpNetwork::setMaxConnectTimeout(int ms) {
  if (ms < 0) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  connection_.maxConnectTimeoutMs = ms;
  return 0;
}

int AsyncHttpNetwork::setMaxReceiveTimeout(int ms) {
  if (ms < 0) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  connection_.maxReceiveTimeoutMs = ms;
  return 0;
}

int AsyncHttpNetwork::setLogHook(XNetLogHook hook, void* context, int minLevel, int flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  logHook_ = hook;
  logContext_ = context;
  logLevel_ = minLevel;
  // logFloor_ is the atomic copy tasks get through their hooks; with no hook it holds kNoLogFloor,
  // 1 << 30.
  logFloor_ = hook ? minLevel : kNoLogFloor;
  return 0;
}

void AsyncHttpNetwork::taskLog(int level, const std::string& text) {
  XNetLogHook hook;
  void* context;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!logHook_ || level < logLevel_) return;
    hook = logHook_;
    context = logContext_;
  }
  // The hook runs outside the lock, so a hook that calls setLogHook or logs again cannot deadlock
  // on mutex_.
  hook(level, text.c_str(), context);
}

}  // namespace netkernel
