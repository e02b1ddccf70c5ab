/*
 * Sends one file as the single part of a multipart/form-data POST and reports progress as its
 * bytes go out. transfer checks the file, wraps it in a part head and tail around a fresh
 * boundary, and gives the exchange a body of known length whose writer streams the file in 64 KB
 * chunks, checking for a stop before each. A status outside 2xx becomes a TaskFailure carrying
 * that status, and any exception from the exchange is mapped by currentFailure, so a stopped task
 * ends as cancelled.
 */
#include "httpexchange.h"
#include "nettask.h"
#include "taskfailure.h"

#include <Poco/Net/MultipartWriter.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace netkernel {
namespace {

// The file name as a quoted-string of a Content-Disposition field.
std::string quotedFileName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    // Quotes and backslashes are escaped and CR or LF dropped, so a name cannot end the header
    // line: a"b becomes "a\"b".
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\r' || c == '\n') continue;
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

UploadTask::UploadTask(int id, ConnectionSettings settings, IXAsyncHttpEvent* event, TaskHooks hooks,
                       XHttpUploadParam param)
    : NetTask(id, std::move(settings), event, hooks), param_(std::move(param)) {}

void UploadTask::execute() {
  runTransfer("upload " + param_.filePath + " to " + param_.url, &IXAsyncHttpEvent::onUploadStart,
              &IXAsyncHttpEvent::onUploadFinished, [this](NetKernel::XHttpUploadResult& result) { transfer(result); });
}

void UploadTask::transfer(NetKernel::XHttpUploadResult& result) {
  const std::filesystem::path path(param_.filePath);
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // A missing file, an unreadable size or a non-regular file fails with XHttpErrorFile before any
  // connection is made.
  if (!in || error || !std::filesystem::is_regular_file(path, error)) {
    throw TaskFailure(XHttpErrorFile, "Cannot read " + param_.filePath);
  }
  const int64_t total = static_cast<int64_t>(size);

  const std::string boundary = Poco::Net::MultipartWriter::createBoundary();
  const std::string head = "--" + boundary + "\r\n" +
                           "Content-Disposition: form-data; name=\"file\"; filename=" +
                           quotedFileName(path.filename().string()) + "\r\n" +
                           "Content-Type: application/octet-stream\r\n\r\n";
  const std::string tail = "\r\n--" + boundary + "--\r\n";

  ProgressReporter progress(event(), id(), total);
  const std::string contentType = "multipart/form-data; boundary=" + boundary;
  auto write = [&](std::ostream& out) {
    out << head;
    std::vector<char> buffer(64 * 1024);
    // result.bytes counts only file bytes, so the loop stops after exactly total of them.
    while (result.bytes < total && out.good()) {
      checkStopped();
      const auto wanted = static_cast<std::streamsize>(std::min<int64_t>(total - result.bytes, buffer.size()));
      in.read(buffer.data(), wanted);
      // A short read means the file shrank after its size was taken, so the declared length would
      // no longer hold.
      if (in.gcount() != wanted) throw TaskFailure(XHttpErrorFile, "The file changed while it was sent");
      out.write(buffer.data(), wanted);
      result.bytes += wanted;
      progress.advance(result.bytes);
    }
    out << tail;
  };
  // The declared length is head plus tail plus the file: a 150-byte head, 40-byte tail and
  // 1000-byte file give 1190.
  OutgoingBody body{contentType, static_cast<int64_t>(head.size() + tail.size()) + total, write};

  HttpExchange exchange(control(), settings(), param_.options, eventLog());
  exchange.limitHeaderTime();
  try {
    exchange.send("POST", param_.url, &body);
    result.statusCode = exchange.response().getStatus();
    if (result.statusCode < 200 || result.statusCode > 299) {
      // This throw is caught below and passed through unchanged by currentFailure.
      throw TaskFailure(result.statusCode, exchange.response().getReason());
    }
    result.response = readWholeBody(exchange, control());
  } catch (...) {
    throw currentFailure(control().stopped(), exchange.connected());
  }
  // Final progress is reported only once the whole reply body has been read.
  progress.finish(result.bytes);
}

}  // namespace netkernel
