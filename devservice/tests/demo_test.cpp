// The local service as a program: started as a child process, it prints where it listens, answers the
// classroom API, the uploads and the sign request, takes a WebSocket client, pushes to it on request,
// and ends on SIGTERM.
#include "devservice/longconnection.h"
#include "testenvironment.h"

#include <Poco/Buffer.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Holds the status plus the body, but only when the body parsed as a JSON object; otherwise body
// stays null, so tests assert on it before use.
struct Reply {
  int status = 0;
  Poco::JSON::Object::Ptr body;
};

// Uses a fresh session per call with a 10 second timeout. The JSON content type is sent even on
// GETs, and a Cookie header only when one is given.
Reply call(const Poco::URI& base, const std::string& method, const std::string& path, const std::string& body = "",
           const std::string& cookie = "") {
  Poco::Net::HTTPClientSession session(base.getHost(), base.getPort());
  session.setTimeout(Poco::Timespan(10, 0));
  Poco::Net::HTTPRequest request(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
  request.setContentType("application/json");
  request.setContentLength(static_cast<std::streamsize>(body.size()));
  if (!cookie.empty()) request.set("Cookie", cookie);
  session.sendRequest(request) << body;
  Poco::Net::HTTPResponse response;
  std::string text;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), text);
  Reply reply;
  reply.status = response.getStatus();
  // A reply that is not a JSON object leaves body null instead of throwing, so status-only checks
  // such as the 400 cases still work.
  try {
    reply.body = Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
  } catch (...) {
  }
  return reply;
}

// Waits up to the socket's receive timeout for one frame. Poco grows the empty buffer to the
// frame's length.
std::string nextFrame(Poco::Net::WebSocket& socket) {
  Poco::Buffer<char> buffer(0);
  int flags = 0;
  socket.receiveFrame(buffer, flags);
  return std::string(buffer.begin(), buffer.size());
}

// The program, started with its output on a pipe, and stopped (killed if need be) at the end.
class DemoProgram {
 public:
  // Stdout and stderr share one pipe, so lines_ sees both in the order they were written. output_
  // is declared first, so it is constructed before launch uses it.
  DemoProgram()
      : handle_(Poco::Process::launch(lumtest::binaryDir() + "/devservice", {}, nullptr, &output_, &output_)),
        lines_(output_) {}
  // Kills only when terminate never saw the exit, then waits so no zombie is left.
  ~DemoProgram() {
    if (exitCode_ < 0) {
      ::kill(handle_.id(), SIGKILL);
      handle_.wait();
    }
  }

  // The next line it printed ("" at its end).
  std::string line() {
    std::string text;
    std::getline(lines_, text);
    return text;
  }
  // Sends SIGTERM and waits for the exit code; -1 when it did not end within a limit that only keeps a
  // broken test from hanging.
  int terminate() {
    ::kill(handle_.id(), SIGTERM);
    // 3000 checks 10 ms apart give roughly 30 seconds. WNOHANG keeps each check from blocking.
    for (int i = 0; i < 3000 && exitCode_ < 0; ++i) {
      int status = 0;
      if (::waitpid(handle_.id(), &status, WNOHANG) == handle_.id()) {
        // A death by signal maps to 256 plus the signal number, above any exit code. So 0 means
        // the program handled SIGTERM and exited by itself.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return exitCode_;
  }

 private:
  Poco::Pipe output_;
  Poco::ProcessHandle handle_;
  Poco::PipeInputStream lines_;
  int exitCode_ = -1;  // set once the program has ended and was waited for
};

TEST(DevServiceProgram, ServesEveryRouteSetAndPushesOnRequest) {
  DemoProgram program;
  // The first three lines announce, in order: the service URL, the speech URL on a port of its
  // own, and the RTC relay on the main port. The first two URLs are read from after their first
  // space.
  const std::string first = program.line();
  ASSERT_EQ(first.rfind("devservice http://127.0.0.1:", 0), 0u) << first;
  const std::string second = program.line();
  ASSERT_EQ(second.rfind("speech http://127.0.0.1:", 0), 0u) << second;
  const Poco::URI base(first.substr(first.find(' ') + 1));
  const Poco::URI speech(second.substr(second.find(' ') + 1));
  EXPECT_NE(base.getPort(), speech.getPort());
  EXPECT_EQ(speech.getPath(), "/audio2words/dynamic/recognize");
  const std::string third = program.line();
  EXPECT_EQ(third, "rtc relay ws://127.0.0.1:" + std::to_string(base.getPort()) + "/rtc/relay");

  // The classroom API, the log upload and the tracking upload answer on the one port.
  const Reply attend =
      call(base, "POST", "/tidal-bayhall/room/attendroom",
           R"({"liveId":1,"mac":"AA","os":"windows","platformType":2,"timeStamp":1,"vc":34,"version":"v"})");
  ASSERT_TRUE(attend.body);
  EXPECT_EQ(attend.body->getValue<int>("errNo"), 0);
  const Reply header = call(base, "GET", "/tidal-bayhall/loginfo/getheader?liveId=1");
  ASSERT_TRUE(header.body);
  EXPECT_EQ(header.body->getValue<int>("errNo"), 0);
  const Reply batch = call(base, "POST", "/nlogtj/batch?file=a",
                           R"({"extData":[],"logtype":"t","serverTimestamp":1,"startTimestamp":1})");
  ASSERT_TRUE(batch.body);
  EXPECT_EQ(batch.body->getValue<int>("errNo"), 0);

  // The sign request hands out the WebSocket end on the same port.
  const Reply sign = call(base, "POST", devservice::kLongConnSignPath,
                          R"({"extra":"{}","lcsversion":5,"product":"tidal","protoVersion":2})", "lumuss=c");
  // The lumuss cookie sent with this sign request is looked for again in the request record at the
  // end.
  ASSERT_TRUE(sign.body);
  ASSERT_EQ(sign.body->getValue<int>("errNo"), 0);
  const auto data = sign.body->getObject("data");
  ASSERT_TRUE(data);
  // The sign answer gives the service's own port, so the WebSocket upgrade goes to the same HTTP
  // server.
  EXPECT_EQ(data->getValue<int>("port"), base.getPort());

  Poco::Net::HTTPClientSession session(base.getHost(), base.getPort());
  session.setTimeout(Poco::Timespan(10, 0));
  Poco::Net::HTTPRequest upgrade(Poco::Net::HTTPRequest::HTTP_GET, data->getValue<std::string>("path"),
                                 Poco::Net::HTTPMessage::HTTP_1_1);
  Poco::Net::HTTPResponse response;
  // The constructor performs the client handshake and throws if the server refuses the upgrade.
  Poco::Net::WebSocket socket(session, upgrade, response);
  socket.setReceiveTimeout(Poco::Timespan(10, 0));
  // The hello carries the token from the sign answer, and a welcome frame must come back before
  // any push is sent.
  const std::string hello =
      R"({"type":"hello","product":"tidal","lcsversion":5,"token":")" + data->getValue<std::string>("token") + R"("})";
  socket.sendFrame(hello.data(), static_cast<int>(hello.size()));
  EXPECT_EQ(nextFrame(socket), R"({"type":"welcome"})");

  // Items may be objects or plain text. The frame carries each as a string, with objects
  // serialized to JSON, and the answer counts the connections reached.
  const Reply pushed = call(base, "POST", "/devservice/push",
                            R"({"items":[{"to_liveid":7,"msg_id":1,"sig_no":300025,"data":{"page":2}},"text item"]})");
  ASSERT_TRUE(pushed.body);
  EXPECT_EQ(pushed.body->getObject("data")->getValue<int>("connections"), 1);
  const auto frame = Poco::JSON::Parser().parse(nextFrame(socket)).extract<Poco::JSON::Object::Ptr>();
  EXPECT_EQ(frame->getValue<std::string>("type"), "push");
  const auto items = frame->getArray("data");
  ASSERT_EQ(items->size(), 2u);
  const auto item = Poco::JSON::Parser().parse(items->getElement<std::string>(0)).extract<Poco::JSON::Object::Ptr>();
  EXPECT_EQ(item->getValue<int>("msg_id"), 1);
  EXPECT_EQ(item->getObject("data")->getValue<int>("page"), 2);
  EXPECT_EQ(items->getElement<std::string>(1), "text item");

  // A body without an items list is refused with HTTP status 400, not with an errNo in a 200
  // answer.
  const Reply refused = call(base, "POST", "/devservice/push", R"({"nothing":1})");
  EXPECT_EQ(refused.status, 400);
  const Reply kicked = call(base, "POST", "/devservice/kick", R"({"code":4001,"msg":"bye"})");
  ASSERT_TRUE(kicked.body);
  EXPECT_EQ(kicked.body->getObject("data")->getValue<int>("connections"), 1);
  // The frame is compared as text, so its member order (code, msg, type) must match exactly.
  EXPECT_EQ(nextFrame(socket), R"({"code":4001,"msg":"bye","type":"kick"})");

  // The RTC relay's controls.
  struct RtcCall {
    const char* path;
    const char* body;
    int status;
  } rtcCalls[] = {
      {"/devservice/rtc/participant", R"({"channel":"c","uid":9,"width":320,"height":180})", 200},
      {"/devservice/rtc/participant", R"({"channel":"c","uid":9})", 400},
      {"/devservice/rtc/participant", R"({"channel":"c"})", 400},
      {"/devservice/rtc/message", R"({"channel":"c","uid":9,"message":{"messageType":3,"msg":"m"}})", 200},
      {"/devservice/rtc/message", R"({"channel":"c","uid":8,"message":{}})", 400},
      {"/devservice/rtc/mode", R"({"data":"reorder","quality":{"uid":9,"tx":2,"rx":3}})", 200},
      {"/devservice/rtc/mode", R"({"data":"sideways"})", 400},
      {"/devservice/rtc/mode", R"({"error":{"code":1003},"device":{"kind":"camera","id":"x","event":"unplugged"}})", 200},
      {"/devservice/rtc/participant", R"({"channel":"c","uid":9,"leave":true})", 200},
  };
  // Only the status is checked, and order matters: uid 9 joins before its message and leaves last.
  // Each 400 case differs from an accepted one by a missing field, an unknown uid or an unknown
  // data word.
  for (const RtcCall& rtc : rtcCalls) {
    EXPECT_EQ(call(base, "POST", rtc.path, rtc.body).status, rtc.status) << rtc.path << " " << rtc.body;
  }

  // The client update: an installer in Base64 with its signature kind makes the update answer offer it.
  EXPECT_EQ(call(base, "POST", "/devservice/upgrade", R"({"name":"setup.bin","bytes":"aW5zdGFsbGVy","isForce":1,
            "versionDesc":"d","signature":"good"})").status, 200);
  // The first upload is refused because its name leads out of the folder. The second has a
  // signature kind other than the accepted one and no bytes.
  EXPECT_EQ(call(base, "POST", "/devservice/upgrade", R"({"name":"../x","bytes":""})").status, 400);
  EXPECT_EQ(call(base, "POST", "/devservice/upgrade", R"({"name":"x","signature":"maybe"})").status, 400);
  // The update query carries the classroom API's common keys. The offer must point at the uploaded
  // file under /client/ on the service port.
  const Reply offered = call(base, "POST", "/tidal-bayhall/basic/upgrade",
                             R"({"clientType":2,"mac":"AA","os":"windows","platformType":2,"timeStamp":1,"vc":34,"version":"v","versionCode":34})");
  ASSERT_TRUE(offered.body);
  // When data is missing, the message prints errNo and errstr to show why.
  ASSERT_TRUE(offered.body->getObject("data")) << offered.body->getValue<int>("errNo") << " " << offered.body->optValue<std::string>("errstr", "");
  EXPECT_EQ(offered.body->getObject("data")->getValue<std::string>("clientUrl"),
            "http://127.0.0.1:" + std::to_string(base.getPort()) + "/client/setup.bin");
  // After the upload, the installer, its .sig file and the update key are all served.
  EXPECT_EQ(call(base, "GET", "/client/setup.bin").status, 200);
  EXPECT_EQ(call(base, "GET", "/client/setup.bin.sig").status, 200);
  EXPECT_EQ(call(base, "GET", "/devservice/updatekey").status, 200);

  // What it received, for a caller outside the process: JSON bodies as text, others in Base64.
  const Reply attends = call(base, "GET", "/devservice/requests?path=%2Ftidal-bayhall%2Froom%2Fattendroom");
  ASSERT_TRUE(attends.body);
  const auto listed = attends.body->getObject("data")->getArray("requests");
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->getObject(0)->getValue<std::string>("method"), "POST");
  EXPECT_NE(listed->getObject(0)->getValue<std::string>("body").find("\"liveId\":1"), std::string::npos);
  const Reply signs = call(base, "GET", std::string("/devservice/requests?path=") + devservice::kLongConnSignPath);
  ASSERT_TRUE(signs.body);
  const auto signed_ = signs.body->getObject("data")->getArray("requests");
  ASSERT_EQ(signed_->size(), 1u);
  // Cookies are listed by name, so the lumuss value from the sign request can be looked up
  // directly.
  EXPECT_EQ(signed_->getObject(0)->getObject("cookies")->getValue<std::string>("lumuss"), "c");
  const Reply all = call(base, "GET", "/devservice/requests");
  ASSERT_TRUE(all.body);
  const auto everything = all.body->getObject("data")->getArray("requests");
  // Over ten requests were made, yet none of the listing calls themselves appear in the record.
  EXPECT_GT(everything->size(), 10u);
  for (size_t i = 0; i < everything->size(); ++i)
    EXPECT_NE(everything->getObject(static_cast<unsigned>(i))->getValue<std::string>("path"), "/devservice/requests");

  // An exit code of 0 after SIGTERM and a final line about stopping show the program stopped on
  // its own rather than being killed.
  EXPECT_EQ(program.terminate(), 0);
  EXPECT_EQ(program.line().rfind("stopping on signal", 0), 0u);
}

}  // namespace
