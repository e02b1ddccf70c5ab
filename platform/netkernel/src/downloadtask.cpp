#include "httpexchange.h"
#include "nettask.h"
#include "taskfailure.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace netkernel {
namespace {

// The file a download writes while it runs: removed unless the whole reply arrived and it was renamed
// over the target.
class PartialFile {
 public:
  explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) {
    out_.open(path_, std::ios::binary | std::ios::trunc);
    if (!out_) throw TaskFailure(XHttpErrorFile, "Cannot write " + path_.string());
  }
  ~PartialFile() {
    if (committed_) return;
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  void write(const char* data, size_t size) {
    out_.write(data, static_cast<std::streamsize>(size));
    if (!out_) throw TaskFailure(XHttpErrorFile, "Cannot write " + path_.string());
  }

  void commit(const std::filesystem::path& target) {
    out_.close();
    if (out_.fail()) throw TaskFailure(XHttpErrorFile, "Cannot write " + path_.string());
    std::error_code error;
    std::filesystem::rename(path_, target, error);
    if (error) throw TaskFailure(XHttpErrorFile, "Cannot rename to " + target.string() + ": " + error.message());
    committed_ = true;
  }

 private:
  std::filesystem::path path_;
  std::ofstream out_;
  bool committed_ = false;
};

// A name of one entry inside the save folder: no separator of either system, no "." or "..", so that
// neither the file nor its partial twin can land outside the folder.
bool hasSeparator(const std::string& text) { return text.find_first_of(std::string("/\\\0", 3)) != std::string::npos; }

bool plainName(const std::string& name) { return !name.empty() && !hasSeparator(name) && name != "." && name != ".."; }

std::filesystem::path targetPath(const XHttpDownloadParam& param) {
  if (!plainName(param.fileName)) {
    throw TaskFailure(XHttpErrorFile, "Invalid file name: " + param.fileName);
  }
  if (hasSeparator(param.partialSuffix)) throw TaskFailure(XHttpErrorFile, "Invalid suffix: " + param.partialSuffix);
  const std::filesystem::path name(param.fileName);
  if (param.saveDir.empty()) throw TaskFailure(XHttpErrorFile, "No folder to save into");
  const std::filesystem::path folder(param.saveDir);
  std::error_code error;
  if (param.createDirectory == 1) std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) {
    throw TaskFailure(XHttpErrorFile, "No such folder: " + param.saveDir);
  }
  return folder / name;
}

}  // namespace

DownloadTask::DownloadTask(int id, ConnectionSettings settings, IXAsyncHttpEvent* event, TaskHooks hooks,
                           XHttpDownloadParam param)
    : NetTask(id, std::move(settings), event, hooks), param_(std::move(param)) {}

void DownloadTask::execute() {
  runTransfer("download " + param_.url, &IXAsyncHttpEvent::onDownloadStart, &IXAsyncHttpEvent::onDownloadFinished,
              [this](NetKernel::XHttpDownloadResult& result) { transfer(result); });
}

void DownloadTask::transfer(NetKernel::XHttpDownloadResult& result) {
  const std::filesystem::path target = targetPath(param_);
  const std::string suffix = param_.partialSuffix.empty() ? ".part" : param_.partialSuffix;
  PartialFile file(target.string() + suffix);

  HttpExchange exchange(control(), settings(), param_.options, eventLog());
  try {
    exchange.send("GET", param_.url, nullptr);
  } catch (...) {
    throw currentFailure(control().stopped(), exchange.connected());
  }
  result.statusCode = exchange.response().getStatus();
  if (result.statusCode < 200 || result.statusCode > 299) {
    throw TaskFailure(result.statusCode, exchange.response().getReason());
  }

  const int64_t expected = exchange.body().expectedLength();
  ProgressReporter progress(event(), id(), expected > 0 ? expected : 0);
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    size_t n = exchange.body().read(buffer.data(), buffer.size());
    if (n == 0) break;
    file.write(buffer.data(), n);
    result.bytes += static_cast<int64_t>(n);
    progress.advance(result.bytes);
  }
  checkStopped();
  exchange.finish();
  file.commit(target);
  progress.finish(result.bytes);
  result.filePath = target.string();
}

}  // namespace netkernel
