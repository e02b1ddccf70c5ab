// The local service as a program, for the demo and for trying the clients by hand: the classroom API,
// the log-folder upload, the tracking uploads, the long connection (sign request and WebSocket end), the
// speech-evaluation WebSocket ("/gop2/ws/speech") and the HTTP-DNS end ("/v3/resolve", answering 127.0.0.1
// for every host) on one port, the speech recognition end on a second. While it runs a caller can drive the
// long connection:
//
//   POST /devservice/push  {"items":[item, ...]} (each item an object or the text of one), or one item
//                          object {"to_liveid","msg_id","sig_no","data"}: pushed to every open connection
//   POST /devservice/kick  {"code":4001,"msg":"..."}: every open connection is kicked
//   POST /devservice/drop  every connection is dropped, as a lost network would
//
// Each answers {"errNo":0,"data":{"connections":N}} with the number of connections reached.
//
// The RTC relay ("LUM_RTC_RELAY" = "ws://127.0.0.1:PORT/rtc/relay") is driven the same way:
//
//   POST /devservice/rtc/participant  a played participant joins ({"channel","uid",...}) or leaves
//   POST /devservice/rtc/message      a participant's in-band message ({"channel","uid","message":{...}})
//   POST /devservice/rtc/mode         data delivery, network quality, bans, drops, engine errors and device
//                                     events (devservice/rtcrelay.h lists the members)
//
//   devservice [--port N] [--speech-port N]      (0 or nothing: free ports)
//
// What it received so far: GET /devservice/requests[?path=<path>] (devservice/requestlist.h).
//
// The client update is driven by POST /devservice/upgrade and GET /devservice/updatekey
// (devservice/clientupdate.h lists the members).
//
// It also serves the demo lesson's courseware (live id 2002, about 100 MB in three archives under
// "/courseware/2002/"), listed by the roominit answer with the lesson's title, the teacher (uid 1001) and
// the RTC keys. Its courseware page posts the pages it shows to "/devservice/pageevents" (page
// "courseware"); a page turn is pushed as {"to_liveid":2002,"msg_id":N,"sig_no":300025,"data":
// {"pageTurn":2,"data":<page>}} (1 turns back).
//
// It prints "devservice <base URL>", "speech <recognition URL>" and "rtc relay <relay URL>", then runs until
// SIGINT or SIGTERM.
#include "devservice/classroomapi.h"
#include "devservice/clientupdate.h"
#include "devservice/courseware.h"
#include "devservice/coursewarepages.h"
#include "devservice/lobbypages.h"
#include "devservice/httpdns.h"
#include "devservice/logupload.h"
#include "devservice/longconnection.h"
#include "devservice/rtcrelay.h"
#include "devservice/requestlist.h"
#include "devservice/server.h"
#include "devservice/speechevaluation.h"
#include "devservice/speechrecognizer.h"
#include "devservice/trackingupload.h"
#include "platform/jsonobject.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/NumberParser.h>

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using devservice::Request;
using devservice::Response;

struct Options {
  uint16_t port = 0;
  uint16_t speechPort = 0;
};

bool readPort(const char* text, uint16_t& port) {
  unsigned value = 0;
  if (!Poco::NumberParser::tryParseUnsigned(text, value) || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

bool readOptions(int argc, char* argv[], Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--port") == 0) {
      if (!readPort(argv[++i], options.port)) return false;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--speech-port") == 0) {
      if (!readPort(argv[++i], options.speechPort)) return false;
    } else {
      return false;
    }
  }
  return true;
}

Response answer(int errNo, const std::string& errstr, size_t connections) {
  if (errNo != 0) {
    Poco::JSON::Object body;
    body.set("errNo", errNo);
    body.set("errstr", errstr);
    std::ostringstream text;
    body.stringify(text);
    return Response::json(text.str(), 400);
  }
  return Response::json(R"({"errNo":0,"data":{"connections":)" + std::to_string(connections) + "}}");
}

std::string textOf(const Poco::Dynamic::Var& value) {
  if (value.isString()) return value.extract<std::string>();
  std::ostringstream text;
  Poco::JSON::Stringifier::stringify(value, text);
  return text.str();
}

// The item texts a push request names.
bool itemsOf(const Poco::JSON::Object& body, std::vector<std::string>& items) {
  if (const Poco::JSON::Array::Ptr list = body.getArray("items")) {
    for (size_t i = 0; i < list->size(); ++i) items.push_back(textOf(list->get(static_cast<unsigned>(i))));
    return true;
  }
  if (body.has("sig_no")) {
    std::ostringstream text;
    body.stringify(text);
    items.push_back(text.str());
    return true;
  }
  return false;
}

void installControls(devservice::Server& server, const std::shared_ptr<devservice::LongConnection>& end) {
  server.route("POST", "/devservice/push", [end](const Request& request) {
    const Poco::JSON::Object::Ptr body = platform::parseJsonObject(request.body);
    std::vector<std::string> items;
    if (!body || !itemsOf(*body, items)) return answer(1, "expected {\"items\":[...]} or one item object", 0);
    return answer(0, "", end->push(items));
  });
  server.route("POST", "/devservice/kick", [end](const Request& request) {
    const Poco::JSON::Object::Ptr body = platform::parseJsonObject(request.body);
    if (!body) return answer(1, "expected {\"code\":N,\"msg\":\"...\"}", 0);
    return answer(0, "", end->kick(body->optValue<int>("code", 0), body->optValue<std::string>("msg", "")));
  });
  server.route("POST", "/devservice/drop", [end](const Request&) { return answer(0, "", end->dropConnections()); });
}

// The demo's HTTP-DNS end resolves every host to the loopback address.
void installLoopbackHttpDns(devservice::Server& server) {
  const auto dns = std::make_shared<devservice::HttpDns>();
  server.route("GET", devservice::kHttpDnsPath, [dns](const Request& request) {
    dns->setAddresses(request.queryValue("dn"), {"127.0.0.1"});
    return dns->answer(request);
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (!readOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--port N] [--speech-port N]\n", argv[0]);
    return 2;
  }
  // Every thread started from here on leaves the two signals to the wait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    devservice::Server server;
    const auto api = devservice::installClassroomApi(server);
    const auto courseware = devservice::installCourseware(server);
    devservice::installCoursewarePages(server);
    devservice::installLobbyPages(server);
    devservice::installLogUpload(server);
    devservice::installTrackingUpload(server);
    const auto end = devservice::installLongConnection(server);
    installControls(server, end);
    devservice::installRtcRelayControls(server, devservice::installRtcRelay(server));
    devservice::installSpeechEvaluation(server);
    installLoopbackHttpDns(server);
    devservice::installRequestList(server);
    devservice::installClientUpdateControls(server, devservice::installClientUpdate(server), api);
    server.start(options.port);
    for (const auto& archive : devservice::demoCoursewareLesson(server.baseUrl())) {
      courseware->addArchive(devservice::kDemoCoursewareLiveId, archive);
    }
    // The demo lesson's live information: its courseware, its title, the teacher and the RTC keys of the
    // relay's channel (the classroom joins it when "LUM_RTC_RELAY" names the relay).
    std::string live = courseware->roomInitData(devservice::kDemoCoursewareLiveId);
    live.insert(live.rfind('}'), R"(,"unitName":"第一课 · Hello","allTime":2700,)"
                                 R"("teacherUid":1001,"teacherName":"Demo Teacher","sdkMode":1,)"
                                 R"("appId":"2.4.0.5:0123456789abcdef0123456789abcdef","token":"demo-rtc-token")");
    api->setReply("/tidal-bayhall/room/roominit", {0, "", live});

    devservice::SpeechRecognizer speech;
    speech.start(options.speechPort);

    std::printf("devservice %s\nspeech %s\nrtc relay %s\n", server.baseUrl().c_str(), speech.url().c_str(),
                devservice::rtcRelayUrl(server).c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    std::printf("stopping on signal %d\n", received);
    std::fflush(stdout);
    speech.stop();
    server.stop();
  } catch (const Poco::Exception& e) {
    std::fprintf(stderr, "devservice: %s\n", e.displayText().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "devservice: %s\n", e.what());
    return 1;
  }
  return 0;
}
