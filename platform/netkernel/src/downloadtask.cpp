#include "httpexchange.h"
#include "nettask.h"
#include "pathclaims.h"
#include "taskfailure.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace netkernel {
namespace {

// The file a download writes while it runs: removed unless the whole reply arrived and it was renamed
// over the target. It is the download's own: a file already at its path (an older download's that still
// runs, or one a run before left) is unlinked and a new one made, so that an older download goes on
// writing only into its own unlinked file. Removing it and renaming it over the target are done only
// while the download still holds both paths (PathClaims): once a newer download of the same file has
// taken them over, an older one ends without touching either.
class PartialFile {
 public:
  PartialFile(int task, const std::filesystem::path& path, const std::filesystem::path& target)
      : task_(task),
        path_(path),
        claimed_{PathClaims::keyOf(path.string()), PathClaims::keyOf(target.string())} {
    const bool mine = PathClaims::instance().claim(task_, claimed_, [this] {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
      out_.open(path_, std::ios::binary | std::ios::trunc);
    });
    if (!mine) throw TaskFailure(XHttpErrorFile, "A newer download writes " + target.string());
    if (!out_) {
      PathClaims::instance().release(task_, claimed_);
      throw TaskFailure(XHttpErrorFile, "Cannot write " + path_.string());
    }
  }
  ~PartialFile() {
    if (!committed_) {
      out_.close();
      PathClaims::instance().whileHeld(task_, {claimed_.front()}, [this] {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
      });
    }
    PathClaims::instance().release(task_, claimed_);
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
    const bool mine = PathClaims::instance().whileHeld(
        task_, claimed_, [&] { std::filesystem::rename(path_, target, error); });
    if (!mine) throw TaskFailure(XHttpErrorFile, "A newer download writes " + target.string());
    if (error) throw TaskFailure(XHttpErrorFile, "Cannot rename to " + target.string() + ": " + error.message());
    committed_ = true;
  }

 private:
  const int task_;
  const std::filesystem::path path_;
  const PathClaims::Paths claimed_;  // the partial file's key, then the target's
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
  PartialFile file(id(), target.string() + suffix, target);

  HttpExchange exchange(control(), settings(), param_.options, eventLog());
  exchange.limitHeaderTime();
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
