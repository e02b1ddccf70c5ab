#pragma once

#include <cstdint>
#include <string>

// The JSON texts of transfer task events, in the indented form the launcher reads. Each builder throws
// when the text cannot be made.
namespace httpagent {

std::string startedEvent(int taskId);
// "progress": received × 100 / total, clamped to 0..100; 0 while the total is unknown (0).
std::string downloadProgressEvent(int taskId, int64_t received, int64_t total);
std::string uploadProgressEvent(int taskId, int64_t sent, int64_t total);
// "finished", or "failed" with the result's errNo and errMsg.
std::string finishedEvent(int taskId, bool success, int errNo, const std::string& errMsg);

double downloadPercent(int64_t received, int64_t total);

}  // namespace httpagent
