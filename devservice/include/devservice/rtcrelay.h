#pragma once

#include "devservice/server.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

// The RTC engines' media relay (the simulator's wire is described in platform/rtcsim/wire.h). Each
// engine connection joins one channel of one SDK ("agora" channels and "zego" rooms never mix); the
// relay forwards every picture, sound block and data message to the other members of the channel, as
// each receiver asked (per-sender and overall mutes, the high or the low picture of a sender that sends
// both). Tests and the devservice program script it: tokens that are refused, banned uids, network
// quality per uid, dropped connections, data delivery that drops, reorders or duplicates messages,
// engine errors and device events for the engines, and played participants (a teacher with a test-pattern
// camera, a tone and in-band messages).
namespace devservice {

inline constexpr const char* kRtcRelayPath = "/rtc/relay";

// The relay's WebSocket URL on server ("ws://127.0.0.1:PORT/rtc/relay"), the value of "LUM_RTC_RELAY".
std::string rtcRelayUrl(const Server& server);

struct RtcJoin {
  std::string sdk;
  std::string appId;
  std::string channel;
  uint32_t uid = 0;     // as asked (0: the relay picked one, see assignedUid)
  uint32_t assignedUid = 0;
  std::string token;
  bool sub = false;
  bool accepted = false;
  std::string refusal;  // "token", "banned", "malformed"
};

struct RtcParticipant {
  std::string sdk = "agora";
  std::string channel;
  uint32_t uid = 0;
  int width = 320;
  int height = 180;
  int fps = 15;
  double toneHz = 440;  // 0: silent
  double level = 0.5;
};

enum class RtcDataMode { Normal, Drop, Reorder, Duplicate };

struct RtcRelayStats {
  uint64_t videoIn = 0;
  uint64_t videoOut = 0;
  uint64_t dropped = 0;  // frames a slow receiver's queue could not take
};

class RtcRelay {
 public:
  RtcRelay();
  ~RtcRelay();
  RtcRelay(const RtcRelay&) = delete;
  RtcRelay& operator=(const RtcRelay&) = delete;

  // --- Joins. Every token is accepted unless refused here or another one is required.
  void refuseToken(const std::string& token);
  void setRequiredToken(const std::string& token);  // "" any
  // The uid's connections are told they are banned and closed; its later joins are refused.
  size_t ban(uint32_t uid);

  // --- The channel.
  // Reported to the channel's members at once and every 2 s (1 "excellent" for uids not set).
  void setNetworkQuality(uint32_t uid, int tx, int rx);
  // Ends connections without a closing handshake, as a lost network would (all, or the uid's).
  size_t dropConnections();
  size_t dropConnectionsOf(uint32_t uid);
  // Drop: every third data message of a sender's stream is lost. Reorder: the second and third, fourth
  // and fifth... change places. Duplicate: every message comes twice.
  void setDataMode(RtcDataMode mode);
  // To every joined connection.
  size_t sendError(int code, const std::string& message);
  size_t sendDeviceEvent(const std::string& kind, const std::string& id, const std::string& event);

  // --- Played participants: members without a connection, sending pictures (and their half-size low
  // stream) at fps and a tone every 20 ms until removed.
  bool addParticipant(const RtcParticipant& participant);
  bool removeParticipant(const std::string& sdk, const std::string& channel, uint32_t uid);
  // A participant's message object {"messageType","sUid","dUid","ackType","msg"[,"messageId"]}: in an
  // "agora" channel an in-band frame on data stream 1, in a "zego" room its JSON text as side
  // information (stream 0). Missing "sUid" is the participant; a missing "messageId" is numbered (ackType
  // 1) or -1. False when there is no such participant or the object is unusable.
  bool sendMessage(const std::string& sdk, const std::string& channel, uint32_t uid, const std::string& messageJson);

  // --- What the relay saw.
  std::vector<RtcJoin> joins() const;
  std::vector<std::string> departures() const;  // what connections did against the protocol
  size_t members(const std::string& sdk, const std::string& channel) const;  // connections and participants
  bool waitForJoins(size_t accepted, std::chrono::milliseconds timeout) const;
  bool waitForDepartures(size_t count, std::chrono::milliseconds timeout) const;
  bool waitForMembers(const std::string& sdk, const std::string& channel, size_t count,
                      std::chrono::milliseconds timeout) const;
  RtcRelayStats stats() const;

  // Ends the participants and every connection (the server's stop ends the handlers).
  void stop();

  // Runs one WebSocket connection; the route calls it.
  void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

std::shared_ptr<RtcRelay> installRtcRelay(Server& server);

// The control routes of the devservice program (JSON bodies, answers {"errNo":0,"data":{...}}):
//   POST /devservice/rtc/participant {"channel","uid"[,"sdk","width","height","fps","tone","level"]}
//                                    {"channel","uid","leave":true} removes it
//   POST /devservice/rtc/message     {"channel","uid"[,"sdk"],"message":{message object} or its text}
//   POST /devservice/rtc/mode        any of {"data":"normal"|"drop"|"reorder"|"duplicate",
//                                    "quality":{"uid","tx","rx"}, "ban":uid, "drop":true or uid,
//                                    "refuseToken":text, "requireToken":text, "error":{"code","message"},
//                                    "device":{"kind","id","event"}}
void installRtcRelayControls(Server& server, const std::shared_ptr<RtcRelay>& relay);

// The in-band frame of a message object: messageId (4), messageType (1), sUid (8), dUid (8), ackType (1),
// eight "0", the UTF-8 "msg" and a zero byte; integers big-endian, a uid text that is no number is 0.
std::string inBandFrame(int messageId, int messageType, long long sUid, long long dUid, int ackType,
                        const std::string& msg);

}  // namespace devservice
