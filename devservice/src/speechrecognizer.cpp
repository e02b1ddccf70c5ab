/*
 * Runs a local HTTP or HTTPS endpoint that takes chunked PUT uploads of audio and records how each
 * one arrived on the wire. start binds the listener and runs acceptLoop on its own thread. Each
 * accepted connection gets a thread running serve, with the SpeechReply that was current when it
 * was accepted. serve appends one SpeechExchange to exchanges_ and fills it in through update as
 * the request line, headers and chunks arrive, noting each deviation in problems, and finally
 * marks it done. exchanges_, reply_ and openSockets_ are guarded by mutex_, and every change is
 * announced on changed_ so waitUntil and its helpers can block until a condition holds.
 */
#include "devservice/speechrecognizer.h"

#include <Poco/JSON/Object.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/String.h>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace devservice {

namespace {

// Longest run of unread bytes WireReader holds while no line feed has arrived. It is checked only
// between reads, so a longer line that arrives whole in one read still completes.
constexpr size_t kMaxLine = 16 * 1024;
// Limit on the request line plus header lines, counted without their line ends; past it serve
// answers 431.
constexpr size_t kMaxHead = 64 * 1024;
// Largest chunk size serve accepts; a larger size gets 413 before any of its data is read.
constexpr size_t kMaxChunk = 16 * 1024 * 1024;
// Receive and send timeout for each served connection; an expired receive reads as a closed
// connection in WireReader.
const Poco::Timespan kIoTimeout(30, 0);

// Reads the request as it arrives: lines ending with CRLF and runs of bytes.
class WireReader {
 public:
  explicit WireReader(Poco::Net::StreamSocket& socket) : socket_(socket) {}

  // Closed covers a peer close, a failed read and a timeout before a line feed; TooLong means more
  // than kMaxLine unread bytes with no line feed.
  enum class Line { Complete, Closed, TooLong };

  // A line without its line end. bareLineFeed tells that it ended with LF alone; a CR inside the line
  // stays in it.
  Line line(std::string& text, bool& bareLineFeed) {
    for (;;) {
      size_t end = buffer_.find('\n', offset_);
      if (end != std::string::npos) {
        // The first test keeps end - 1 from reaching before the unread data, since an empty line
        // ended by LF alone has its LF at offset_. For "ab" followed by CR LF the text is "ab" and
        // bareLineFeed is false; for "ab" followed by LF alone it is true.
        bareLineFeed = end == offset_ || buffer_[end - 1] != '\r';
        size_t stop = bareLineFeed ? end : end - 1;
        text.assign(buffer_, offset_, stop - offset_);
        // Bytes after the line stay buffered for the next call, so headers and chunk data that
        // came in the same read are kept.
        offset_ = end + 1;
        return Line::Complete;
      }
      if (buffer_.size() - offset_ > kMaxLine) return Line::TooLong;
      if (!fill()) return Line::Closed;
    }
  }

  // Reads until count bytes are buffered, then takes exactly that many. It returns false if the
  // connection ends first. The caller bounds count.
  bool exact(size_t count, std::string& bytes) {
    while (buffer_.size() - offset_ < count) {
      if (!fill()) return false;
    }
    bytes.assign(buffer_, offset_, count);
    offset_ += count;
    return true;
  }

 private:
  // Consumed bytes are dropped before appending, so the buffer holds only unread data. Any Poco
  // exception, including the receive timeout, and a zero or negative count all report the
  // connection as ended.
  bool fill() {
    if (offset_ > 0) {
      buffer_.erase(0, offset_);
      offset_ = 0;
    }
    char block[8192];
    int n = 0;
    try {
      n = socket_.receiveBytes(block, sizeof block);
    } catch (const Poco::Exception&) {
      return false;
    }
    if (n <= 0) return false;
    buffer_.append(block, static_cast<size_t>(n));
    return true;
  }

  Poco::Net::StreamSocket& socket_;
  std::string buffer_;
  // Start of unread data in buffer_; everything before it has already been returned.
  size_t offset_ = 0;
};

std::string trim(const std::string& text) { return Poco::trim(text); }

bool sameText(const std::string& a, const std::string& b) { return Poco::icompare(a, b) == 0; }

std::string errorBody(const std::string& problem) {
  Poco::JSON::Object object;
  object.set("err", problem);
  std::ostringstream out;
  object.stringify(out);
  return out.str();
}

// Loops because sendBytes may take only part of the data. A zero or negative count throws, which
// serve catches.
void sendAll(Poco::Net::StreamSocket& socket, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n = socket.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (n <= 0) throw Poco::Net::NetException("peer accepts no more data");
    sent += static_cast<size_t>(n);
  }
}

// Every response says Connection: close, because serve closes after one exchange. Without chunked,
// the head and body go in one send with a Content-Length.
void answer(Poco::Net::StreamSocket& socket, int status, const std::string& contentType, const std::string& body,
            bool chunked) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                     Poco::Net::HTTPResponse::getReasonForStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status)) +
                     "\r\n";
  head += "Content-Type: " + contentType + "\r\n";
  head += "Connection: close\r\n";
  head += chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "\r\n";
  if (!chunked) {
    sendAll(socket, head + body);
    return;
  }
  sendAll(socket, head);
  // Example: a 5000-byte body goes as a chunk sized 1000 hex (4096) and one sized 388 hex (904),
  // then the zero chunk. An empty body sends only the zero chunk.
  const size_t piece = 4096;
  for (size_t offset = 0; offset < body.size(); offset += piece) {
    std::string part = body.substr(offset, piece);
    std::ostringstream size;
    size << std::hex << part.size();
    sendAll(socket, size.str() + "\r\n" + part + "\r\n");
  }
  sendAll(socket, "0\r\n\r\n");
}

// Makes the close that follows a reset: the peer's next write fails at once.
void dropConnection(Poco::Net::StreamSocket& socket) {
  try {
    // Failures are ignored; the close itself happens when serve returns.
    socket.setLinger(true, 0);
  } catch (...) {
  }
}

// Empty text is not hex, so a chunk size line with no digits is rejected.
bool isHex(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// Case-insensitive; returns the first match. The result is an empty string both when the header is
// absent and when its value is empty.
std::string SpeechExchange::header(const std::string& name) const {
  for (const auto& pair : headers) {
    if (sameText(pair.first, name)) return pair.second;
  }
  return std::string();
}

// Case-insensitive count, which tells a missing header from a repeated one.
size_t SpeechExchange::headerCount(const std::string& name) const {
  return static_cast<size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& pair) { return sameText(pair.first, name); }));
}

// Chunk payloads joined in arrival order, without the chunk framing.
std::string SpeechExchange::audio() const {
  std::string all;
  for (const auto& chunk : chunks) all += chunk;
  return all;
}

// Default reply body with status 0 and a summary text; for example, chunks of 3 and 4 bytes give
// "recognised 7 bytes in 2 chunks".
std::string SpeechRecognizer::describe(const SpeechExchange& exchange) {
  Poco::JSON::Object object;
  object.set("status", 0);
  object.set("text", "recognised " + std::to_string(exchange.audio().size()) + " bytes in " +
                         std::to_string(exchange.chunks.size()) + " chunks");
  std::ostringstream out;
  object.stringify(out);
  return out.str();
}

SpeechRecognizer::SpeechRecognizer() = default;

SpeechRecognizer::~SpeechRecognizer() { stop(); }

// Affects only connections accepted afterwards, because acceptLoop copies reply_ at accept time.
void SpeechRecognizer::setReply(const SpeechReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  reply_ = reply;
}

// Restarts from scratch if already running. With tls, the context loads the given key and
// certificate and does not verify client certificates. Port 0 lets the system choose, and port_
// then holds the port actually bound.
void SpeechRecognizer::start(uint16_t port, const TlsFiles* tls, const std::string& host) {
  stop();
  // Cleared only after stop has joined the old threads, which still read it.
  stopping_ = false;
  Poco::Net::SocketAddress address(host, port);
  if (tls) {
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, tls->privateKeyFile, tls->certificateFile, "",
                               Poco::Net::Context::VERIFY_NONE);
    listener_ = std::make_unique<Poco::Net::SecureServerSocket>(address, 64, context);
  } else {
    listener_ = std::make_unique<Poco::Net::ServerSocket>(address, 64);
  }
  tls_ = tls != nullptr;
  host_ = host;
  port_ = listener_->address().port();
  // The thread starts last, once listener_ and the fields read by url are set.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// Does nothing when not started. stopping_ is set first, then open sockets are shut down, then the
// acceptor is joined, so connections_ stops growing before it is walked. The listener closes last.
void SpeechRecognizer::stop() {
  if (!listener_) return;
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Wakes readers blocked on a connection; the socket itself is closed by its own thread.
    for (int fd : openSockets_) ::shutdown(fd, SHUT_RDWR);
    // Notifying under mutex_ wakes connections parked in waitForStop for silent or stalled
    // replies, and wakes any waitUntil caller.
    changed_.notify_all();
  }
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& connection : connections_) {
    if (connection.joinable()) connection.join();
  }
  connections_.clear();
  listener_->close();
  listener_.reset();
}

std::string SpeechRecognizer::url() const {
  return std::string(tls_ ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_) + kPath;
}

std::vector<SpeechExchange> SpeechRecognizer::exchanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy, so callers can read it while connections keep changing the original.
  return exchanges_;
}

bool SpeechRecognizer::waitUntil(const std::function<bool(const std::vector<SpeechExchange>&)>& condition,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // condition runs under mutex_, so it must not call exchanges or anything else that locks mutex_.
  // On timeout, the last result of condition is returned.
  return changed_.wait_for(lock, timeout, [&] { return condition(exchanges_); });
}

bool SpeechRecognizer::waitForChunks(size_t index, size_t count, std::chrono::milliseconds timeout) const {
  // True once exchange index exists and holds at least count chunks; indices follow the order in
  // which serve registered connections.
  return waitUntil(
      [&](const std::vector<SpeechExchange>& all) { return all.size() > index && all[index].chunks.size() >= count; },
      timeout);
}

bool SpeechRecognizer::waitForDone(size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil(
      [&](const std::vector<SpeechExchange>& all) {
        // Counts finished exchanges of any outcome, answered or not.
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const auto& e) { return e.done; })) >=
               count;
      },
      timeout);
}

// Exchanges are addressed by index, not by reference, because emplace_back in serve can move the
// vector's elements. change runs under mutex_, and every call wakes all waiters.
template <class Change>
void SpeechRecognizer::update(size_t index, Change change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(exchanges_[index]);
  changed_.notify_all();
}

// The 50 ms poll keeps the loop checking stopping_ instead of blocking in acceptConnection.
// connections_ is touched only here and in stop, after this thread is joined.
void SpeechRecognizer::acceptLoop() {
  while (!stopping_) {
    try {
      if (!listener_->poll(Poco::Timespan(0, 50 * 1000), Poco::Net::Socket::SELECT_READ)) continue;
      Poco::Net::StreamSocket socket = listener_->acceptConnection();
      SpeechReply reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock, so a later setReply cannot change a connection already accepted.
        reply = reply_;
      }
      connections_.emplace_back([this, socket, reply] { serve(socket, reply); });
    } catch (const Poco::Exception&) {
      // A connection that failed while being accepted; keep listening.
    }
  }
}

// Handles one exchange per connection: registers the descriptor and a fresh exchange, runs
// converse, records how it ended, and closes the socket.
void SpeechRecognizer::serve(Poco::Net::StreamSocket socket, SpeechReply reply) {
  const int fd = socket.impl()->sockfd();
  size_t index = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    openSockets_.insert(fd);
    // This exchange's position; exchanges_ only grows, so the index stays valid.
    index = exchanges_.size();
    exchanges_.emplace_back();
    changed_.notify_all();
  }
  // Records a deviation without stopping the read; any problem later turns the final answer into a
  // 400.
  auto problem = [&](const std::string& text) { update(index, [&](SpeechExchange& e) { e.problems.push_back(text); }); };
  // Blocks until stop; it holds a connection open without reading or answering.
  auto waitForStop = [&] {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopping_.load(); });
  };

  // Reads the request and answers; returns when the connection is to be closed.
  auto converse = [&]() {
    if (reply.silent) {
      waitForStop();
      return;
    }
    socket.setReceiveTimeout(kIoTimeout);
    socket.setSendTimeout(kIoTimeout);
    WireReader reader(socket);
    auto closedEarly = [&] { update(index, [](SpeechExchange& e) { e.closedEarly = true; }); };
    // Sends a JSON error with a Content-Length. Returning after it closes the connection, so the
    // rest of the request is never read.
    auto reject = [&](int status, const std::string& text) {
      problem(text);
      answer(socket, status, "application/json", errorBody(text), false);
      update(index, [](SpeechExchange& e) { e.answered = true; });
    };

    std::string line;
    bool bareLineFeed = false;
    // Anything but a complete line, including a too-long one, counts as an early close.
    if (reader.line(line, bareLineFeed) != WireReader::Line::Complete) return closedEarly();
    if (bareLineFeed) problem("request line ends with LF alone");
    std::vector<std::string> parts;
    std::istringstream words(line);
    // Splits on single spaces, so a doubled space yields an empty word and four parts, which is
    // rejected.
    for (std::string word; std::getline(words, word, ' ');) parts.push_back(word);
    if (parts.size() != 3) return reject(400, "malformed request line: " + line);
    update(index, [&](SpeechExchange& e) {
      e.method = parts[0];
      e.target = parts[1];
      e.version = parts[2];
    });
    if (parts[2] != "HTTP/1.1") problem("version is " + parts[2] + ", not HTTP/1.1");
    // The query is dropped before the comparison with kPath; the recorded target keeps it.
    const std::string path = parts[1].substr(0, parts[1].find('?'));

    size_t headBytes = line.size();
    for (;;) {
      WireReader::Line result = reader.line(line, bareLineFeed);
      if (result == WireReader::Line::TooLong) return reject(431, "header line too long");
      if (result == WireReader::Line::Closed) return closedEarly();
      if (bareLineFeed) problem("header line ends with LF alone");
      if (line.empty()) break;
      headBytes += line.size();
      if (headBytes > kMaxHead) return reject(431, "request head too large");
      if (line.find('\r') != std::string::npos) problem("header line holds a CR: " + line);
      size_t colon = line.find(':');
      // A line with no colon or an empty name is noted and skipped, so it never appears in
      // headers.
      if (colon == std::string::npos || colon == 0) {
        problem("header line without a name: " + line);
        continue;
      }
      std::string name = line.substr(0, colon);
      if (name.find_first_of(" \t") != std::string::npos) problem("header name with blanks: " + name);
      std::string value = trim(line.substr(colon + 1));
      update(index, [&](SpeechExchange& e) { e.headers.emplace_back(name, value); });
    }
    update(index, [](SpeechExchange& e) { e.headComplete = true; });

    // A snapshot copy, read without holding mutex_.
    const SpeechExchange head = exchanges()[index];
    // Method is checked before path, so a wrong method on a wrong path gets 405. The header checks
    // below only add problems, which answer 400 after the body is read.
    if (head.method != "PUT") return reject(405, "method is " + head.method + ", not PUT");
    if (path != kPath) return reject(404, "no recognition at " + path);
    if (head.headerCount("Host") != 1) problem("expected one Host header");
    if (head.headerCount("Content-Length") != 0) problem("Content-Length beside chunked transfer coding");
    if (head.header("Content-Type") != "audio/x-raw") problem("Content-Type is \"" + head.header("Content-Type") + "\"");
    if (head.headerCount("param") != 1) problem("expected one param header");
    // Transfer-Encoding must appear exactly once, with the value chunked in any case; otherwise
    // the answer is 411 before any body is read.
    if (head.headerCount("Transfer-Encoding") != 1 || !sameText(head.header("Transfer-Encoding"), "chunked")) {
      return reject(411, "the body must come with chunked transfer coding");
    }
    // A closeAfterChunks of zero resets the connection right after the head, before any chunk is
    // read.
    if (reply.closeAfterChunks == 0) return dropConnection(socket);

    for (;;) {
      WireReader::Line result = reader.line(line, bareLineFeed);
      if (result == WireReader::Line::TooLong) return reject(400, "chunk size line too long");
      if (result == WireReader::Line::Closed) return closedEarly();
      if (bareLineFeed) problem("chunk size line ends with LF alone");
      // Chunk extensions after ';' are dropped; for example, "1a;x=y" gives "1a", a 26-byte chunk.
      const std::string digits = trim(line.substr(0, line.find(';')));
      // At most 8 hex digits keeps the value within 32 bits, so stoul cannot overflow.
      if (!isHex(digits) || digits.size() > 8) return reject(400, "bad chunk size line: " + line);
      const size_t size = std::stoul(digits, nullptr, 16);
      if (size > kMaxChunk) return reject(413, "chunk too large");
      if (size == 0) {
        // The trailer: header lines up to an empty one.
        for (;;) {
          result = reader.line(line, bareLineFeed);
          // Trailer lines are read and discarded, not stored.
          if (result != WireReader::Line::Complete) return closedEarly();
          if (line.empty()) break;
        }
        update(index, [](SpeechExchange& e) { e.ended = true; });
        break;
      }
      std::string data;
      std::string lineEnd;
      // Data and its CRLF are read by byte count, so CR or LF bytes inside the audio stay data.
      if (!reader.exact(size, data) || !reader.exact(2, lineEnd)) return closedEarly();
      if (lineEnd != "\r\n") return reject(400, "chunk data not followed by CRLF");
      size_t chunks = 0;
      update(index, [&](SpeechExchange& e) {
        e.chunks.push_back(std::move(data));
        chunks = e.chunks.size();
      });
      // With closeAfterChunks N above zero, the connection is reset once N chunks are stored,
      // before the rest of the body or any answer.
      if (reply.closeAfterChunks > 0 && chunks >= static_cast<size_t>(reply.closeAfterChunks)) {
        return dropConnection(socket);
      }
    }

    if (reply.stall) return waitForStop();
    const SpeechExchange received = exchanges()[index];
    // Any recorded problem, even a bare LF, turns the reply into a 400 carrying the first problem.
    if (!received.problems.empty()) return reject(400, received.problems.front());
    // interim bytes go out verbatim, with no framing added, ahead of the response.
    if (!reply.interim.empty()) sendAll(socket, reply.interim);
    answer(socket, reply.status, reply.contentType, reply.body ? *reply.body : describe(received),
           reply.chunked);
    update(index, [](SpeechExchange& e) { e.answered = true; });
  };

  try {
    converse();
  } catch (const Poco::Exception&) {
    // A failure after the last chunk has been read does not count as an early close.
    update(index, [](SpeechExchange& e) { e.closedEarly = !e.ended; });
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The descriptor leaves openSockets_ before the close, so stop never shuts down a descriptor
    // number the system may already have given to another socket.
    openSockets_.erase(fd);
    // done is set however the exchange ended, and waitForDone counts it.
    exchanges_[index].done = true;
    changed_.notify_all();
  }
  try {
    socket.close();
  } catch (...) {
  }
}

}  // namespace devservice
