#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

class xLogger;

// The start record of the tracking logger.
struct DotLogInitParams {
  std::wstring name;          // channel name (at most 259 characters)
  std::wstring uploaderPath;  // full path of the uploader library, handed to hostagent
  std::wstring uploaderArg;   // the batch folder: the uploader's argument and the logger's output
  int32_t flags = 0;          // bit 0: main mode
  int32_t batchSize = 50;     // records per batch file
  int32_t uploadPeriodMs = 180000;
  std::wstring workDir;       // working folder of hostagent; empty: the caller's
};

// Results of dotLogInit.
inline constexpr int kDotLogStarted = 0;
inline constexpr int kDotLogAlreadyStarted = 1;
// The channel could not be set up; nothing was started and a later call may try again.
inline constexpr int kDotLogChannelFailed = 2;

// dotLogRunUploader's time-out for "wait without limit".
inline constexpr unsigned kDotLogInfinite = 0xFFFFFFFFu;

// Entry points of the process's tracking logger. Strings are UTF-8; results are 0 for done and 1 for
// not done unless said otherwise. Records still pending when the process exits are written, and the
// logger's threads stopped, before static objects are destroyed, also without dotLogUninit.
int dotLogInit(DotLogInitParams params);
int dotLogUninit();
int dotLogEvent(const std::string& name, const std::map<std::string, std::string>& content,
                const std::string& url = std::string());
void dotLogSetSessionCheck(bool on);
// Writes the pending batches and, in main mode, starts hostagent to run the uploader on the batch
// folder; waits for it when asked. While the uploader started before still runs, none is started
// (the running one or the next takes the files). 1 when the uploader library is missing (nothing is
// started).
int dotLogRunUploader(bool wait, unsigned timeoutMs);
int dotLogWrite(int type, const std::string& name, const std::map<std::string, std::string>& content,
                const std::map<std::string, std::string>& common, const std::string& url);
int dotLogWriteRaw(int type, const std::wstring& text);
int dotLogSetChannelState(bool waiting);
int dotLogSetAppSession(bool on, const std::string& url);
int dotLogSetCommonParam(const std::string& key, const std::string& value);
int dotLogRemoveCommonParam(const std::string& key);
void dotLogSetExcludedPages(const std::list<std::string>& pages);
int dotLogViewScreenStart(const std::string& page);
int dotLogViewScreenEnd(const std::string& page);

// The process's logger object behind the entry points.
xLogger& dotLogger();

// The one argument hostagent gets: "**Entry=EntryPoint**Path=<uploader>**CmdLine= \"<batch folder>\"".
std::wstring dotLogUploaderParameters(const std::wstring& uploaderPath, const std::wstring& uploaderArg);
