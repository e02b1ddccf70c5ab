#pragma once

#include <stdexcept>
#include <string>

namespace netkernel {

// Why a task ended without success: an XHttpError code or a reply status, and its message.
class TaskFailure : public std::runtime_error {
 public:
  TaskFailure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  std::string message() const { return what(); }

  static TaskFailure cancelled();
  static TaskFailure timeout();

 private:
  int code_;
};

// The failure that the exception being handled stands for: any exception of a stopped task reads as
// cancelled, and any other than a time-out or a TLS failure before the connection stood as a connect
// failure; once it stood, a number of the reply that POCO could not read is a malformed reply. Call only
// inside a catch block.
TaskFailure currentFailure(bool stopped, bool connected);

}  // namespace netkernel
