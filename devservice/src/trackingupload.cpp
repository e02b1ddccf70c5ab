/*
 * Checks two kinds of tracking upload posted to a Server and keeps the accepted ones.
 * installTrackingUpload routes kTrackingDirectPath to checkDirectUpload and kTrackingBatchPath to
 * checkBatchUpload. Both handlers share one TrackingUploads, which is returned to the caller and
 * holds records, batches and the latest refusal reason under its mutex. A check returns an empty
 * string on success or the first reason it finds. A refused upload has its reason stored and is
 * answered with 400 and a JSON errNo of 1.
 */
#include "devservice/trackingupload.h"

#include "platform/jsonobject.h"

#include <Poco/InflatingStream.h>
#include <Poco/JSON/Object.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <cctype>
#include <sstream>
#include <zlib.h>

namespace devservice {
namespace {

// The unreserved characters of URI syntax: letters, digits, and - _ . ~.
bool isUnreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
}

// True when every byte is unreserved, '=', '&' or a complete %XX escape.
bool isEscapedForm(const std::string& text) {
  // Example: "a=1&b=x%2Fy" passes, while "a b", "a/b" and a trailing "%4" fail.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (isUnreserved(c) || c == '=' || c == '&') continue;
    // i + 2 < size keeps both escape digits inside the text.
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

std::string decoded(const std::string& text) {
  std::string out;
  Poco::URI::decode(text, out);
  return out;
}

// "a=1&b=2" into its decoded pairs; false for a piece without "=".
bool splitPairs(const std::string& text, std::map<std::string, std::string>& pairs) {
  size_t start = 0;
  // Empty text gives no pairs and true. Splitting on '&' happens before decoding, so escaped '&'
  // and '=' inside values survive. A repeated name keeps its last value, and an empty piece fails,
  // as in "a=1&&b=2" or a trailing '&'.
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    auto eq = piece.find('=');
    if (eq == std::string::npos) return false;
    pairs[decoded(piece.substr(0, eq))] = decoded(piece.substr(eq + 1));
    start = end + 1;
  }
  return true;
}

// Throws on data that is not gzip; checkDirectUpload turns that into a refusal.
std::string gunzip(const std::string& bytes) {
  std::istringstream in(bytes);
  Poco::InflatingInputStream inflate(in, Poco::InflatingStreamBuf::STREAM_GZIP);
  std::string out;
  Poco::StreamCopier::copyToString(inflate, out);
  return out;
}

// CRC-32 of text, written as an unsigned decimal string.
std::string crcText(const std::string& text) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  crc = ::crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  return std::to_string(static_cast<uint32_t>(crc));
}

// Stores why as the latest refusal and builds the 400 reply carrying it.
Response refusal(TrackingUploads& uploads, const std::string& why) {
  uploads.refuse(why);
  Poco::JSON::Object reply;
  reply.set("errNo", 1);
  reply.set("errstr", why);
  std::ostringstream text;
  reply.stringify(text);
  return Response::json(text.str(), 400);
}

}  // namespace

// Each accessor returns a copy taken under mutex_.
std::vector<TrackingRecord> TrackingUploads::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::vector<TrackingBatch> TrackingUploads::batches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return batches_;
}

std::string TrackingUploads::lastRefusal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastRefusal_;
}

void TrackingUploads::add(TrackingRecord record) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(std::move(record));
}

void TrackingUploads::add(TrackingBatch batch) {
  std::lock_guard<std::mutex> lock(mutex_);
  batches_.push_back(std::move(batch));
}

void TrackingUploads::refuse(const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastRefusal_ = why;
}

// Checks run in order and the first failure is returned; record may be partly filled even when the
// upload is refused.
std::string checkDirectUpload(const Request& request, TrackingRecord& record) {
  if (request.method != "POST") return "not a POST";
  // A prefix test, so parameters after the media type are allowed.
  if (request.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) return "not a form";
  if (request.header("Content-Encoding") != "gzip") return "not gzip-encoded";
  // Content-Length must be present and equal the received, still compressed byte count; chunked
  // bodies are refused.
  if (request.chunked || request.header("Content-Length") != std::to_string(request.body.size())) {
    return "Content-Length is not the compressed length";
  }
  std::string plain;
  try {
    plain = gunzip(request.body);
  } catch (...) {
    return "the body is not gzip";
  }
  if (request.header("length") != std::to_string(plain.size())) return "length is not the plain length";
  // Example: 120 plain bytes sent as 87 compressed give "120%87", and the md5 header must be the
  // decimal CRC-32 of that text.
  const std::string sizes = std::to_string(plain.size()) + "%" + std::to_string(request.body.size());
  if (request.header("md5") != crcText(sizes)) return "md5 is not the checksum of " + sizes;
  // The form was escaped once for the form and once more as a URL: undone twice.
  if (!isEscapedForm(plain)) return "the body is not an escaped form";
  // First undoing; splitPairs does the second, piece by piece.
  const std::string form = decoded(plain);
  if (!isEscapedForm(form) || !splitPairs(form, record.form)) return "the body is not a form escaped twice";
  // A missing name and an empty name are both refused.
  if (record.form["name"].empty()) return "no record name";
  // The query must also be an escaped form; an empty query passes with no pairs.
  if (!isEscapedForm(request.query) || !splitPairs(request.query, record.query)) return "the query is malformed";
  record.plainBody = plain;
  return std::string();
}

// fileName comes from the file query parameter. The body must be a JSON object with a string
// logtype, an extData array, and numeric startTimestamp and serverTimestamp. The body is then kept
// verbatim.
std::string checkBatchUpload(const Request& request, TrackingBatch& batch) {
  if (request.method != "POST") return "not a POST";
  batch.fileName = request.queryValue("file");
  if (batch.fileName.empty()) return "no file name";
  try {
    const auto object = platform::parseJsonObject(request.body);
    if (!object) return "the body is not a JSON object";
    if (!object->has("logtype") || !object->get("logtype").isString()) return "no logtype";
    if (!object->getArray("extData")) return "no extData";
    if (!object->has("startTimestamp") || !object->get("startTimestamp").isNumeric()) return "no startTimestamp";
    if (!object->has("serverTimestamp") || !object->get("serverTimestamp").isNumeric()) return "no serverTimestamp";
  } catch (...) {
    // Parse errors are reported the same way as a body that is not an object.
    return "the body is not a JSON object";
  }
  batch.text = request.body;
  return std::string();
}

std::shared_ptr<TrackingUploads> installTrackingUpload(Server& server) {
  auto uploads = std::make_shared<TrackingUploads>();
  // The captured shared_ptr keeps uploads alive as long as the route.
  server.route("POST", kTrackingDirectPath, [uploads](const Request& request) {
    TrackingRecord record;
    std::string why = checkDirectUpload(request, record);
    if (!why.empty()) return refusal(*uploads, why);
    uploads->add(std::move(record));
    return Response::json(R"({"errNo":0})");
  });
  server.route("POST", kTrackingBatchPath, [uploads](const Request& request) {
    TrackingBatch batch;
    std::string why = checkBatchUpload(request, batch);
    if (!why.empty()) return refusal(*uploads, why);
    uploads->add(std::move(batch));
    return Response::json(R"({"errNo":0})");
  });
  return uploads;
}

}  // namespace devservice
