#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The direct upload of one tracking record: an HTTP POST of a gzip-compressed form to the
// tracking-log service, the record's common pairs in the query and a checksum header.

// The service's endpoint when the caller names none.
inline constexpr const char* kDefaultTrackingEndpoint = "http://nlog.lumora.example/nlogtj/tolva";
// Bounds the connection attempt and every wait for data from the server.
inline constexpr int kTrackingUploadTimeoutSeconds = 10;
inline constexpr const char* kTrackingUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/49.0.2623.110 "
    "Safari/537.36";

// The standard CRC-32 (the checksum of zlib and gzip).
uint32_t crc32Checksum(const char* data, unsigned length);

// URL rule: letters, digits, - _ . ~ and # & + / : ; = ? @ stay; control bytes, blanks, bytes from 7F
// up, the double quote and % < > { } | \ ^ ` ! * ' ( ) $ , [ ] become %XX.
std::string escapeUrlText(const std::string& text);
// Form rule: only letters, digits and - _ . ~ stay; every other byte becomes %XX.
std::string escapeFormText(const std::string& text);

// The address posted to: the endpoint (the default for an empty one) under the URL rule, then the
// common pairs in byte order of their keys as the query, each key and value escaped once by the form
// rule (a blank is %20, "&" and "=" cannot split a pair), joined to a query already there by "&".
std::string trackingUploadUrl(const std::string& url, const std::map<std::string, std::string>& common);
// The body before compression: the content with "name" set to the record name as a form (fields in
// byte order of their names, form rule), then the URL rule over the whole text once more, which the
// service undoes twice: a blank in a value reaches it as %2520.
std::string trackingUploadBody(const std::string& name, const std::map<std::string, std::string>& content);
// The value of the "md5" header: the CRC-32 of "<plain length>%<compressed length>", in decimal.
std::string trackingChecksumHeader(size_t plainLength, size_t compressedLength);
// Gzip container, default level, 15-bit window, memory level 8.
std::string gzipCompress(const std::string& bytes);

// Posts the record; true exactly when the service answered 200. Never throws; an empty name sends
// nothing. HTTPS endpoints are verified (platform/tlsclient.h).
bool uploadTrackingRecord(const std::string& name, const std::map<std::string, std::string>& content,
                          const std::map<std::string, std::string>& common, const std::string& url);
