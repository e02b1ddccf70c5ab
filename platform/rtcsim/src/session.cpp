/*
 * Keeps one client connection to a relay over a WebSocket and turns its messages into listener
 * calls. start launches two threads: run connects, queues a join, reads frames through readLoop
 * and reconnects with a doubling delay, while writeLoop takes queued Outgoing items and sends them
 * on whichever socket run has published. Both threads and the callers of the send and preference
 * methods share outgoing_, queuedBytes_, socket_, sending_ and the flags under mutex_, and every
 * wait in this file uses wake_. close queues a leave, waits briefly for it to go out, then ends
 * the network thread before the writer.
 */
#include "rtcsim/session.h"

#include "rtcsim/ordereddata.h"

#include "platform/jsonobject.h"
#include "platform/sigpipe.h"
#include "platform/socketstopswitch.h"
#include "platform/watchedsession.h"

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <sys/socket.h>

#include <cstdlib>
#include <sstream>

namespace rtcsim {

using Poco::Net::WebSocket;

namespace {

// The network thread looks at its closing flag and the data gaps at least this often.
const Poco::Timespan kReadSlice(0, 50 * 1000);
// A frame that has begun must be complete within this time; a write must go within it.
const Poco::Timespan kFrameTimeout(10, 0);
// The send queue holds at most this much (a second of 720p video, about).
constexpr size_t kMaxQueuedBytes = 64u * 1024 * 1024;
// How long a close lets the leave take to go out before it ends the connection.
constexpr std::chrono::milliseconds kLeaveTime(2000);

// Serializes with stringify's default settings, which put the whole object on one line, ready to
// send as a text frame.
std::string compact(const Poco::JSON::Object& object) {
  std::ostringstream out;
  object.stringify(out);
  return out.str();
}

// Reads an optional field: a missing field, or one Poco cannot convert to T, yields fallback, so
// {"uid":"x"} read as uint32_t gives the fallback instead of throwing.
template <class T>
T member(const Poco::JSON::Object& object, const std::string& name, T fallback) {
  try {
    if (object.has(name)) return object.get(name).convert<T>();
  } catch (const Poco::Exception&) {
  }
  return fallback;
}

}  // namespace

std::string relayUrlFromEnvironment() {
  const char* value = std::getenv("LUM_RTC_RELAY");
  return value ? std::string(value) : std::string();
}

Session::Session(SessionConfig config, SessionListener& listener)
    : config_(std::move(config)), listener_(listener), stopSwitch_(std::make_unique<platform::SocketStopSwitch>()) {}

Session::~Session() { close(); }

// A second start, or a start after close, does nothing. startedAt_ is the base of the join time
// passed to onJoined, and the writer idles until run publishes a socket.
void Session::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (network_.joinable() || closing_) return;
  startedAt_ = std::chrono::steady_clock::now();
  writer_ = std::thread([this] { writeLoop(); });
  network_ = std::thread([this] { run(); });
}

// Callable from any thread, listener callbacks included. The first caller queues a leave when
// joined and waits up to kLeaveTime; then the stop switch cuts the connection, the network thread
// is joined, and only after it the writer, so the leave that readLoop waits for can still be
// written.
void Session::close() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    bool leaving = false;
    // exchange lets exactly one caller take the leave path; any later caller goes straight to the
    // joins.
    if (closing_.exchange(true)) {
      // Closed before (or closing on another thread): only wait for the threads below.
    } else if (joined_) {
      // Media still waiting is dropped: the leave must not wait behind it.
      for (auto it = outgoing_.begin(); it != outgoing_.end();) {
        if (it->media) {
          // queuedBytes_ counts the bytes of every queued item, so each removal subtracts its
          // size.
          queuedBytes_ -= it->bytes.size();
          it = outgoing_.erase(it);
        } else {
          ++it;
        }
      }
      Poco::JSON::Object leave;
      leave.set("type", "leave");
      // Pushed directly rather than through queue, which refuses everything once closing_ is set;
      // both flags false make it a text frame that is not media.
      outgoing_.push_back({compact(leave), false, false});
      leaving = true;
    }
    wake_.notify_all();
    // Returns once the writer has emptied the queue and finished its frame (writeLoop notifies
    // after each one), once no connection is up, or after kLeaveTime.
    if (leaving) wake_.wait_for(lock, kLeaveTime, [this] { return !socket_ || (outgoing_.empty() && !sending_); });
  }
  // Whatever still waits for the relay (its upgrade's answer, a frame it trickles, a write it never takes)
  // ends now, and a connection made meanwhile is shut down as it stands.
  stopSwitch_->stop();
  // Joining the network thread from itself, as when close is called in a listener callback, would
  // throw, so that join is skipped.
  if (network_.joinable() && network_.get_id() != std::this_thread::get_id()) network_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set only after the network thread has ended, so the writer stays available for the leave
    // until then.
    writerEnd_ = true;
    wake_.notify_all();
  }
  if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) writer_.join();
  joined_ = false;
}

void Session::queue(Outgoing item) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Once closing, items are dropped silently; queuedBytes_ grows by each item's size here and
  // writeLoop subtracts it when it takes the item.
  if (closing_) return;
  queuedBytes_ += item.bytes.size();
  outgoing_.push_back(std::move(item));
  wake_.notify_all();
}

void Session::queueControl(const std::string& text) { queue({text, false, false}); }

bool Session::sendVideo(uint8_t stream, int width, int height, uint32_t frameNumber, uint64_t captureMs,
                        const uint8_t* packed) {
  if (!joined_ || !packed) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only video is held back by the queue limit: with more than kMaxQueuedBytes waiting, the
    // frame is refused and false tells the caller it was not sent.
    if (queuedBytes_ > kMaxQueuedBytes) return false;
  }
  queue({encodeVideo(uid_, stream, width, height, frameNumber, captureMs, packed), true, true});
  return true;
}

bool Session::sendAudio(int sampleRate, int channels, const int16_t* samples, int samplesPerChannel) {
  if (!joined_ || !samples) return false;
  queue({encodeAudio(uid_, sampleRate, channels, samples, samplesPerChannel), true, true});
  return true;
}

bool Session::sendData(uint32_t streamId, const void* data, size_t length) {
  // A null pointer is accepted only with length 0, which sends an empty payload.
  if (!joined_ || length > kMaxDataPayload || (!data && length > 0)) return false;
  uint32_t sequence = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sequences count per stream from 1: the first message on a stream gets 1, the next 2.
    sequence = ++dataSequence_[streamId];
  }
  queue({encodeData(uid_, streamId, sequence, data, length), true, true});
  return true;
}

// The choice is stored even before joining so sayPreferences can replay it after each join; an
// empty optional leaves both the stored value and the message field untouched.
void Session::setReceive(uint32_t uid, std::optional<bool> video, std::optional<bool> audio) {
  Poco::JSON::Object message;
  message.set("type", "receive");
  message.set("uid", uid);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Preference& preference = preferences_[uid];
    if (video) preference.video = video;
    if (audio) preference.audio = audio;
  }
  if (video) message.set("video", *video);
  if (audio) message.set("audio", *audio);
  // Sent live only while joined; otherwise the replay after the next join carries it.
  if (joined_) queueControl(compact(message));
}

void Session::setReceiveAll(std::optional<bool> video, std::optional<bool> audio) {
  Poco::JSON::Object message;
  message.set("type", "receiveAll");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (video) allPreference_.video = video;
    if (audio) allPreference_.audio = audio;
  }
  if (video) message.set("video", *video);
  if (audio) message.set("audio", *audio);
  if (joined_) queueControl(compact(message));
}

void Session::setStreamType(uint32_t uid, int stream) {
  Poco::JSON::Object message;
  message.set("type", "streamType");
  message.set("uid", uid);
  // Any value but 1 is sent and stored as 0.
  message.set("stream", stream == 1 ? 1 : 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    preferences_[uid].stream = stream == 1 ? 1 : 0;
  }
  if (joined_) queueControl(compact(message));
}

// Copies the stored preferences under the lock and queues after releasing it, because queue locks
// mutex_ itself. The receiveAll message goes first, then each uid's receive and streamType in
// ascending uid order.
void Session::sayPreferences() {
  std::map<uint32_t, Preference> preferences;
  Preference all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    preferences = preferences_;
    all = allPreference_;
  }
  // Only preferences that were set at some point are replayed.
  if (all.video || all.audio) {
    Poco::JSON::Object message;
    message.set("type", "receiveAll");
    if (all.video) message.set("video", *all.video);
    if (all.audio) message.set("audio", *all.audio);
    queueControl(compact(message));
  }
  for (const auto& [uid, preference] : preferences) {
    if (preference.video || preference.audio) {
      Poco::JSON::Object message;
      message.set("type", "receive");
      message.set("uid", uid);
      if (preference.video) message.set("video", *preference.video);
      if (preference.audio) message.set("audio", *preference.audio);
      queueControl(compact(message));
    }
    if (preference.stream) {
      Poco::JSON::Object message;
      message.set("type", "streamType");
      message.set("uid", uid);
      message.set("stream", *preference.stream);
      queueControl(compact(message));
    }
  }
}

// Repeated states are not reported; every call in this file comes from the network thread.
void Session::setState(int state, int reason) {
  if (state == state_) return;
  state_ = state;
  listener_.onConnectionState(state, reason);
}

// Returns false as soon as close sets closing_ and notifies, so a reconnect wait ends at once;
// returns true after the full delay.
bool Session::sleepUnlessClosing(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !wake_.wait_for(lock, delay, [this] { return closing_.load(); });
}

// Sends queued items one at a time on the current socket. Items stay queued while no socket is
// published, and sending_ marks a frame in flight so close and run can wait for it. A failed send
// drops its item.
void Session::writeLoop() {
  platform::SigpipeBlock noSigpipe;
  for (;;) {
    Outgoing item;
    std::shared_ptr<WebSocket> socket;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return writerEnd_ || (!outgoing_.empty() && socket_); });
      if (writerEnd_) return;
      item = std::move(outgoing_.front());
      outgoing_.pop_front();
      queuedBytes_ -= item.bytes.size();
      // Holding its own shared_ptr keeps the socket alive even if run resets socket_ during the
      // send.
      socket = socket_;
      sending_ = true;
    }
    try {
      socket->sendFrame(item.bytes.data(), static_cast<int>(item.bytes.size()),
                        item.binary ? WebSocket::FRAME_BINARY : WebSocket::FRAME_TEXT);
    } catch (const Poco::Exception&) {
      // The reader sees the same broken connection and starts over.
    } catch (const std::exception&) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sending_ = false;
    wake_.notify_all();
  }
}

// Only ws URLs with a host are tried. Any exception, or an upgrade that finishes after the time
// has run out, gives false; on success socket holds the connection with its per-frame time-outs
// set.
bool Session::connectOnce(std::shared_ptr<WebSocket>& socket) {
  try {
    const Poco::URI uri(config_.relayUrl);
    if (uri.getScheme() != "ws" || uri.getHost().empty()) return false;
    // Poco::Timespan counts in microseconds, so the configured time-out is converted first.
    const Poco::Timespan connectTimeout(
        std::chrono::duration_cast<std::chrono::microseconds>(config_.connectTimeout).count());
    // The upgrade as a whole (the request and the relay's answer) within the connect time-out, from the
    // moment the connection stands: the session's time-out bounds each read only, and a relay that sends
    // its answer a byte now and then would hold the join for ever. A close shuts the connection down.
    platform::WatchedSession<platform::ClientHttpSession> http(connectTimeout, stopSwitch_.get(), uri.getHost(),
                                                                uri.getPort());
    http.setTimeout(connectTimeout);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathEtc(), Poco::Net::HTTPRequest::HTTP_1_1);
    Poco::Net::HTTPResponse response;
    socket = std::make_shared<WebSocket>(http, request, response);
    if (http.endWholeTime()) {
      socket.reset();  // a whole answer just as the time ran out: its connection is shut down
      return false;
    }
    // From here each frame read or write is bounded by kFrameTimeout; readLoop polls before
    // reading, so an idle relay does not trip it. No-delay sends small control frames without
    // waiting to batch them.
    socket->setReceiveTimeout(kFrameTimeout);
    socket->setSendTimeout(kFrameTimeout);
    socket->setNoDelay(true);
    return true;
  } catch (const Poco::Exception&) {
  } catch (const std::exception&) {
  }
  return false;
}

// ordered lives on this thread's stack; ordered_ points at it only while run runs, and handleText
// and handleBinary use it from readLoop on this same thread.
void Session::run() {
  platform::SigpipeBlock noSigpipe;
  OrderedDataReceiver ordered(
      [this](uint32_t uid, uint32_t streamId, const std::string& payload) {
        listener_.onStreamMessage(uid, streamId, payload);
      },
      [this](uint32_t uid, uint32_t streamId, int missed, int cached) {
        listener_.onStreamMessageError(uid, streamId, missed, cached);
      },
      config_.dataGapTimeout);
  ordered_ = &ordered;
  setState(kStateConnecting, kReasonConnecting);
  bool everJoined = false;
  bool lostReported = false;
  auto delay = config_.reconnectDelay;
  auto lostSince = std::chrono::steady_clock::now();
  while (!closing_) {
    std::shared_ptr<WebSocket> socket;
    if (connectOnce(socket)) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Anything queued for an earlier connection is discarded before the join is queued.
        outgoing_.clear();
        queuedBytes_ = 0;
        socket_ = socket;
      }
      Poco::JSON::Object join;
      join.set("type", "join");
      join.set("sdk", config_.sdk);
      join.set("appId", config_.appId);
      join.set("channel", config_.channel);
      // A rejoin asks for the uid the relay assigned last time rather than the configured one.
      join.set("uid", everJoined ? uid_.load() : config_.uid);
      join.set("token", config_.token);
      join.set("sub", config_.sub);
      queueControl(compact(join));
      // True means the session must not reconnect: a refusal or ban, or a close whose leave has
      // gone out or timed out.
      const bool final = readLoop(*socket, everJoined);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Whatever the writer still holds for this connection is dropped with it.
        socket_.reset();
        wake_.notify_all();
      }
      try {
        // Poco's WebSocket shutdown sends a close frame; errors from a broken connection are
        // ignored.
        socket->shutdown();
      } catch (const Poco::Exception&) {
      }
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (sending_) {
          // A send the writer is still in ends at once with the connection; the descriptor is closed only
          // after it, so that none of its bytes go to a connection given the number meanwhile.
          ::shutdown(socket->impl()->sockfd(), SHUT_RDWR);
          wake_.wait(lock, [this] { return !sending_; });
        }
      }
      stopSwitch_->watchNone();
      try {
        socket->close();
      } catch (const Poco::Exception&) {
      }
      // joined_ is cleared before the next attempt, so sends return false until the relay confirms
      // a new join.
      const bool wasJoined = joined_.exchange(false);
      if (final || closing_) break;
      // Only losing a joined session resets the backoff and reports an interruption; failed
      // attempts keep doubling the delay.
      if (wasJoined) {
        delay = config_.reconnectDelay;
        lostSince = std::chrono::steady_clock::now();
        lostReported = false;
        listener_.onConnectionInterrupted();
        setState(kStateReconnecting, kReasonInterrupted);
      }
    }
    // onConnectionLost fires once per outage, after lostAfter has passed since the loss or, before
    // the first join, since run started.
    if (!lostReported && std::chrono::steady_clock::now() - lostSince >= config_.lostAfter) {
      lostReported = true;
      listener_.onConnectionLost();
    }
    if (!sleepUnlessClosing(delay)) break;
    // With a reconnectDelay of 1 s and a maxReconnectDelay of 8 s the waits go 1, 2, 4, 8, 8 s.
    delay = std::min(delay * 2, config_.maxReconnectDelay);
  }
  ordered_ = nullptr;
  // A refusal keeps the failed state; any other ending by close reports a disconnection.
  if (closing_ && state_ != kStateFailed) setState(kStateDisconnected, kReasonLeaveChannel);
}

// Returns true when the session is over and false when the connection broke and run should
// reconnect. Once closing, it keeps reading until the writer has sent every queued item or two
// seconds have passed.
bool Session::readLoop(WebSocket& socket, bool& everJoined) {
  Poco::Buffer<char> buffer(0);
  bool leaveSent = false;
  auto closingSince = std::chrono::steady_clock::time_point();
  for (;;) {
    if (closing_) {
      // The leave goes out through the writer; give it up to two seconds, then end.
      if (!leaveSent) {
        leaveSent = true;
        closingSince = std::chrono::steady_clock::now();
      }
      bool drained = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        drained = outgoing_.empty() && !sending_;
      }
      if (drained || std::chrono::steady_clock::now() - closingSince > std::chrono::milliseconds(2000)) return true;
    }
    try {
      // A message already waiting in the socket may be the one a gap waits for: gaps are judged only when
      // nothing is left to read.
      if (!socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR)) {
        ordered_->checkGaps(std::chrono::steady_clock::now());
        // Nothing arrived within kReadSlice: loop back to look at closing_ again.
        if (!socket.poll(kReadSlice, Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR)) continue;
      }
      int flags = 0;
      buffer.resize(0);
      const int received = socket.receiveFrame(buffer, flags);
      const int opcode = flags & WebSocket::FRAME_OP_BITMASK;
      // A zero-length read with no flags means the peer closed the connection; a close frame ends
      // it as well.
      if ((received <= 0 && flags == 0) || opcode == WebSocket::FRAME_OP_CLOSE) return false;
      if (opcode == WebSocket::FRAME_OP_TEXT) {
        if (handleText(std::string(buffer.begin(), buffer.size()), everJoined)) return true;
      } else if (opcode == WebSocket::FRAME_OP_BINARY) {
        // Other opcodes, such as ping, are read and ignored.
        handleBinary(reinterpret_cast<const uint8_t*>(buffer.begin()), buffer.size());
      }
    } catch (const Poco::Exception&) {
      // Time-outs and socket errors end this connection only; run decides whether to reconnect.
      return false;
    } catch (const std::exception&) {
      return false;
    }
  }
}

// Returns true only for a refusal or ban, which ends the session. Text that is not a JSON object,
// and unknown types, are ignored.
bool Session::handleText(const std::string& text, bool& everJoined) {
  const Poco::JSON::Object::Ptr message = platform::parseJsonObject(text);
  if (!message) return false;
  const std::string type = member<std::string>(*message, "type", "");
  if (type == "joined") {
    // The relay's uid replaces the requested one; a missing uid gives 0.
    uid_ = member<uint32_t>(*message, "uid", 0);
    joined_ = true;
    const bool rejoined = everJoined;
    everJoined = true;
    sayPreferences();
    // Counted from start, so after a rejoin the time covers the whole session, not just the last
    // connection.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               startedAt_);
    setState(kStateConnected, kReasonJoinSuccess);
    listener_.onJoined(member<std::string>(*message, "channel", config_.channel), uid_,
                       static_cast<int>(elapsed.count()), rejoined);
  } else if (type == "refused" || type == "banned") {
    // A ban always reports "banned"; a refusal reports the relay's reason, or "malformed" when it
    // gives none, and only "token" maps to the invalid-token reason.
    const std::string reason = type == "banned" ? "banned" : member<std::string>(*message, "reason", "malformed");
    joined_ = false;
    setState(kStateFailed, reason == "banned" ? kReasonBanned : reason == "token" ? kReasonInvalidToken
                                                                                    : kReasonJoinFailed);
    listener_.onRefused(reason, member<std::string>(*message, "message", ""));
    return true;
  } else if (type == "userJoined") {
    listener_.onUserJoined(member<uint32_t>(*message, "uid", 0), member<int>(*message, "elapsed", 0));
  } else if (type == "userOffline") {
    const auto uid = member<uint32_t>(*message, "uid", 0);
    // The user's held data and sequence state go with it, so its next message on any stream starts
    // a fresh sequence.
    ordered_->forget(uid);
    listener_.onUserOffline(uid, member<int>(*message, "reason", kOfflineQuit));
  } else if (type == "quality") {
    listener_.onNetworkQuality(member<uint32_t>(*message, "uid", 0), member<int>(*message, "tx", 0),
                               member<int>(*message, "rx", 0));
  } else if (type == "error") {
    listener_.onRemoteError(member<int>(*message, "code", 0), member<std::string>(*message, "message", ""));
  } else if (type == "device") {
    listener_.onDeviceEvent(member<std::string>(*message, "kind", ""), member<std::string>(*message, "id", ""),
                            member<std::string>(*message, "event", ""));
  }
  return false;
}

// Packets that do not decode, or that arrive while not joined, are dropped.
void Session::handleBinary(const uint8_t* bytes, size_t length) {
  const std::optional<MediaPacket> packet = decodeMedia(bytes, length);
  if (!packet || !joined_) return;
  switch (packet->kind) {
    case MediaKind::Video:
      listener_.onVideo(packet->uid, packet->video);
      break;
    case MediaKind::Audio:
      listener_.onAudio(packet->uid, packet->audio);
      break;
    case MediaKind::Data:
      // Without ordering, data goes straight to the listener with no sequence check, so duplicates
      // and gaps pass through as they come.
      if (!config_.orderedData) {
        listener_.onStreamMessage(packet->uid, packet->data.streamId,
                                  std::string(reinterpret_cast<const char*>(packet->data.payload), packet->data.length));
        break;
      }
      ordered_->receive(packet->uid, packet->data.streamId, packet->data.sequence,
                        std::string(reinterpret_cast<const char*>(packet->data.payload), packet->data.length),
                        std::chrono::steady_clock::now());
      break;
  }
}

}  // namespace rtcsim
