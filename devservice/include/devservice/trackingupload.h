#pragma once

#include "devservice/server.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The tracking-log service's upload ends:
// - the direct upload of one record: POST kTrackingDirectPath, a gzip body of a form that was escaped
//   twice, the headers "length" (plain length) and "md5" (CRC-32 of "<plain>%<compressed>" in
//   decimal), the record's common pairs in the query;
// - the batch files of the log shipper: POST kTrackingBatchPath?file=<name> with the file's JSON text.
// Both answer {"errNo":0} for what they take and 400 {"errNo":1,"errstr":<why>} for a malformed request.
namespace devservice {

inline constexpr const char* kTrackingDirectPath = "/nlogtj/tolva";
inline constexpr const char* kTrackingBatchPath = "/nlogtj/batch";

struct TrackingRecord {
  std::map<std::string, std::string> form;   // the body's fields, decoded ("name" among them)
  std::map<std::string, std::string> query;  // the query's pairs, decoded
  std::string plainBody;                     // the body after gunzip, as it was sent
};

struct TrackingBatch {
  std::string fileName;
  std::string text;
};

// What the upload ends took, and why the last refused request was refused.
class TrackingUploads {
 public:
  std::vector<TrackingRecord> records() const;
  std::vector<TrackingBatch> batches() const;
  std::string lastRefusal() const;

  void add(TrackingRecord record);
  void add(TrackingBatch batch);
  void refuse(const std::string& why);

 private:
  mutable std::mutex mutex_;
  std::vector<TrackingRecord> records_;
  std::vector<TrackingBatch> batches_;
  std::string lastRefusal_;
};

// Routes both ends on server; what they take is kept in the returned object.
std::shared_ptr<TrackingUploads> installTrackingUpload(Server& server);

// "" when the request is a well-formed direct upload (its record filled in), else what is wrong.
std::string checkDirectUpload(const Request& request, TrackingRecord& record);
// "" when the request is a well-formed batch upload (its batch filled in), else what is wrong.
std::string checkBatchUpload(const Request& request, TrackingBatch& batch);

}  // namespace devservice
