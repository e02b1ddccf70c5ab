/*
 * Builds and sends one tracking record as an HTTP POST. The common pairs become the query of the
 * posted address. The content, with "name" added, becomes a form body that is escaped twice and
 * then gzip-compressed. Headers carry the plain length and a CRC-32 of both lengths.
 * uploadTrackingRecord ties these steps together: it streams the compressed body in blocks, drains
 * the reply, and turns every exception into false.
 */
#include "directupload.h"

#include "platform/finalresponse.h"
#include "platform/sigpipe.h"
#include "platform/tlsclient.h"

#include <Poco/DeflatingStream.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <zlib.h>

namespace {

using StringMap = std::map<std::string, std::string>;

// Size of each block written to the request stream and of each read when draining the reply.
constexpr size_t kBlockSize = 8192;

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Upper four bits first. For example, byte 0xE9 becomes "%E9" and a blank (0x20) becomes "%20".
void appendEscape(std::string& out, unsigned char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

}  // namespace

uint32_t crc32Checksum(const char* data, unsigned length) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // With no data the result stays at zlib's starting CRC value.
  if (data && length) crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data), length);
  return static_cast<uint32_t>(crc);
}

std::string escapeUrlText(const std::string& text) {
  static const char kEscaped[] = "\"%<>{}|\\^`!*'()$,[]";
  std::string out;
  for (unsigned char c : text) {
    // Bytes are taken unsigned so bytes from 0x80 up do not compare as negative. NUL is caught by
    // the first test, before strchr, which would otherwise match the table's terminator.
    if (c <= 0x20 || c >= 0x7F || std::strchr(kEscaped, c)) {
      appendEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string escapeFormText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      appendEscape(out, c);
    }
  }
  return out;
}

std::string trackingUploadUrl(const std::string& url, const StringMap& common) {
  std::string text = escapeUrlText(url.empty() ? std::string(kDefaultTrackingEndpoint) : url);
  if (common.empty()) return text;
  std::string query;
  for (const auto& pair : common) {
    if (!query.empty()) query += '&';
    query += escapeFormText(pair.first) + "=" + escapeFormText(pair.second);
  }
  // An endpoint that already has a query keeps it. For example, "…?x=1" with {k:"v w"} gives
  // "…?x=1&k=v%20w".
  return text + (text.find('?') == std::string::npos ? "?" : "&") + query;
}

std::string trackingUploadBody(const std::string& name, const StringMap& content) {
  StringMap fields = content;
  // The record name replaces any content field that is also called "name".
  fields["name"] = name;
  std::string form;
  for (const auto& pair : fields) {
    if (!form.empty()) form += '&';
    form += escapeFormText(pair.first) + "=" + escapeFormText(pair.second);
  }
  // The second pass turns each % from the form pass into %25. So "v w" becomes "v%20w" and then
  // "v%2520w".
  return escapeUrlText(form);
}

std::string trackingChecksumHeader(size_t plainLength, size_t compressedLength) {
  // For example, 120 plain bytes and 90 compressed bytes give the CRC-32 of the text "120%90",
  // written in decimal.
  const std::string text = std::to_string(plainLength) + "%" + std::to_string(compressedLength);
  return std::to_string(crc32Checksum(text.data(), static_cast<unsigned>(text.size())));
}

std::string gzipCompress(const std::string& bytes) {
  std::ostringstream compressed;
  Poco::DeflatingOutputStream deflate(compressed, Poco::DeflatingStreamBuf::STREAM_GZIP, Z_DEFAULT_COMPRESSION);
  deflate.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // close writes the last deflate data and the gzip trailer; without it, str() would return a
  // truncated stream.
  deflate.close();
  return compressed.str();
}

bool uploadTrackingRecord(const std::string& name, const StringMap& content, const StringMap& common,
                          const std::string& url) {
  if (name.empty()) return false;
  platform::SigpipeBlock writesMayFail;  // a server that closes early fails a write, not the program
  try {
    Poco::URI uri(trackingUploadUrl(url, common));
    auto session = platform::openClientSession(uri, kTrackingUploadTimeoutSeconds);
    if (!session) return false;

    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, uri.getPathAndQuery(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("application/x-www-form-urlencoded");
    const std::string body = trackingUploadBody(name, content);
    const std::string compressed = gzipCompress(body);
    request.set("Content-Encoding", "gzip");
    // Content-Length is the compressed size, while the "length" header carries the size before
    // compression.
    request.setContentLength64(static_cast<Poco::Int64>(compressed.size()));
    request.set("length", std::to_string(body.size()));
    request.set("md5", trackingChecksumHeader(body.size(), compressed.size()));
    request.set("User-Agent", kTrackingUserAgent);

    std::ostream& out = session->sendRequest(request);
    // Writing stops once the stream fails, but the reply is still awaited.
    for (size_t offset = 0; offset < compressed.size() && out.good(); offset += kBlockSize) {
      out.write(compressed.data() + offset,
                static_cast<std::streamsize>(std::min(kBlockSize, compressed.size() - offset)));
    }
    Poco::Net::HTTPResponse response;
    std::istream& in = platform::receiveFinalResponse(*session, response);
    char block[kBlockSize];
    // Reads and discards the reply body until its end; the gcount test also counts a final short
    // block.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
    }
    session->reset();
    return response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK;
  } catch (...) {
    // Exceptions from building the address, the connection, compression or the exchange all end
    // here as false.
    return false;
  }
}
