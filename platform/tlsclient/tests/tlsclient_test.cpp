#include "devservice/certificates.h"
#include "devservice/server.h"
#include "devservice/tlsends.h"
#include "devservice/tricklingend.h"
#include "platform/tlsclient.h"
#include "testenvironment.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

std::string fetch(const std::string& caFile, uint16_t port) {
  if (caFile.empty()) {
    ::unsetenv(platform::kExtraCaFileVariable);
  } else {
    ::setenv(platform::kExtraCaFileVariable, caFile.c_str(), 1);
  }
  auto session = platform::openClientSession(Poco::URI("https://127.0.0.1:" + std::to_string(port) + "/"), 5);
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/a", Poco::Net::HTTPMessage::HTTP_1_1);
  session->sendRequest(request);
  Poco::Net::HTTPResponse response;
  std::string body;
  Poco::StreamCopier::copyToString(session->receiveResponse(response), body);
  return body;
}

TEST(ClientTls, TrustsTheSystemAndTheNamedAuthorityOnly) {
  auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/tls");
  devservice::Server server;
  server.respond("GET", "/a", devservice::Response::json("secure"));
  devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  server.start(0, &tls);

  struct Case {
    std::string caFile;
    bool trusted;
  } cases[] = {
      {"", false},                                      // a local authority is nobody the system trusts
      {files.caFile, true},                             // named by the setting
      {lumtest::tempHome() + "/missing.pem", false},    // an unreadable setting adds nothing
  };
  for (const auto& c : cases) {
    if (c.trusted) {
      EXPECT_EQ(fetch(c.caFile, server.port()), "secure") << c.caFile;
    } else {
      EXPECT_THROW(fetch(c.caFile, server.port()), Poco::Exception) << c.caFile;
    }
  }
  ::unsetenv(platform::kExtraCaFileVariable);
}

// Every wait of a session ends within its time-out, over TLS as over plain: a body held after its first
// bytes fails one time-out after them, and a server that never answers the TLS hello fails one time-out
// after the connection stood. The TLS layer's own wait for the socket is part of that time, not a second
// one after it. The time-out is 2 s; a wait of twice that was the fault, so the bound lies well between.
TEST(ClientTls, EveryWaitEndsWithinTheSessionsTimeOutOverTlsAsOverPlain) {
  const auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/stall-tls");
  ::setenv(platform::kExtraCaFileVariable, files.caFile.c_str(), 1);
  // Opened when the cases are over: until then the servers send nothing more.
  auto hold = std::make_shared<devservice::AnswerHold>();
  constexpr size_t kBeforeStall = 1000;
  devservice::Response held = devservice::Response::text(devservice::generatedBody(200000));
  held.hold = hold;
  held.holdAfterBytes = kBeforeStall;
  devservice::Server plain;
  plain.respond("GET", "/held", held);
  plain.start();
  devservice::Server secure;
  secure.respond("GET", "/held", held);
  const devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  secure.start(0, &tls);
  // Connections to this socket stand in the kernel, but nobody ever answers the TLS hello.
  Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));

  const std::string silentUrl = "https://127.0.0.1:" + std::to_string(silent.address().port()) + "/held";
  const struct {
    const char* name;
    std::string url;
    bool heldBody;  // the wait begins when the body's first bytes came, else when the request starts
  } cases[] = {
      {"plain, the body held", plain.baseUrl() + "/held", true},
      {"TLS, the body held", secure.baseUrl() + "/held", true},
      {"TLS, the hello never answered", silentUrl, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = platform::openClientSession(Poco::URI(c.url), 2);
    ASSERT_TRUE(session);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/held", Poco::Net::HTTPMessage::HTTP_1_1);
    auto waitBegan = std::chrono::steady_clock::now();
    std::string body;
    try {
      session->sendRequest(request);
      Poco::Net::HTTPResponse response;
      std::istream& in = session->receiveResponse(response);
      if (c.heldBody) {
        body.resize(kBeforeStall);
        in.read(&body[0], static_cast<std::streamsize>(kBeforeStall));
        waitBegan = std::chrono::steady_clock::now();
        EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(kBeforeStall));
      }
      std::string rest;
      Poco::StreamCopier::copyToString(in, rest);
      body += rest;
    } catch (const Poco::Exception&) {
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitBegan);
    EXPECT_LT(body.size(), 200000u);
    EXPECT_LT(waited.count(), 3500) << "ms waited";
  }
  hold->open();
  ::unsetenv(platform::kExtraCaFileVariable);
}

// Each wait of a write for a peer that takes nothing more ends within the time-out, over TLS as over plain,
// and the write that waits in vain fails as a time-out. POCO's TLS layer added a poll as long as the
// socket's own wait after it, so that such a wait lasted twice the time-out. A write waits once more for
// each part of its bytes the kernel takes, and how many parts that makes is the kernel's (its buffers'
// sizes and growth, the peer's window opening a little): timed whole, a write of 16 KiB took three
// time-outs on one machine and two on another. So the writer hands over one byte at a time, which the
// kernel takes whole or not at all, and each write is one wait. Over TLS a byte's record may still go in
// two parts, the first waited for half a time-out (the socket's own wait alone). The time-out is 4 s: a
// write lasts one and a half at most, the fault made a wait of two, and the bound lies between. The
// buffers are kept small only so that few writes fill them.
TEST(ClientTls, AWriteThePeerNeverTakesEndsWithinItsTimeOutOverTlsAsOverPlain) {
  const auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/deaf-tls");
  Poco::Net::Context::Ptr serverContext =
      new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, files.privateKeyFile, files.certificateFile, "",
                             Poco::Net::Context::VERIFY_NONE);
  Poco::Net::Context::Ptr clientContext =
      new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", Poco::Net::Context::VERIFY_NONE);
  const Poco::Timespan timeout(4, 0);
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "TLS" : "plain");
    // The peer: it takes the connection (and the handshake), then reads nothing, with a window so small
    // that the writer soon waits.
    Poco::Net::ServerSocket listener;
    listener.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
    listener.setReceiveBufferSize(4096);
    listener.listen();
    std::promise<void> done;
    std::thread peer([&, taken = done.get_future()]() mutable {
      try {
        Poco::Net::StreamSocket connection = listener.acceptConnection();
        if (secure) {
          Poco::Net::SecureStreamSocket tls = Poco::Net::SecureStreamSocket::attach(connection, serverContext);
          tls.completeHandshake();
          connection = tls;
        }
        taken.wait();
      } catch (const Poco::Exception&) {
      }
    });
    Poco::Net::StreamSocket writer;
    if (secure) {
      writer = Poco::Net::SecureStreamSocket(Poco::Net::SocketAddress("127.0.0.1", listener.address().port()),
                                             clientContext);
    } else {
      writer.connect(Poco::Net::SocketAddress("127.0.0.1", listener.address().port()));
    }
    writer.setSendBufferSize(8192);
    platform::boundSocketWaits(writer, timeout, timeout);
    const char byte = 'w';
    std::chrono::milliseconds longest(0);
    bool failed = false;
    bool timedOut = false;  // a plain socket's send says "would block" at its time-out, the TLS layer time-out
    std::string failure;
    for (int writes = 0; writes < (1 << 22) && !failed; ++writes) {  // 4 MiB at most
      const auto began = std::chrono::steady_clock::now();
      try {
        writer.sendBytes(&byte, 1);
      } catch (const Poco::TimeoutException& e) {
        failed = timedOut = true;
        failure = e.displayText();
      } catch (const Poco::Exception& e) {
        failed = true;
        timedOut = e.code() == EAGAIN || e.code() == EWOULDBLOCK;
        failure = e.displayText();
      }
      longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - began));
    }
    writer.close();
    done.set_value();
    peer.join();
    EXPECT_TRUE(failed);
    EXPECT_TRUE(timedOut) << failure;
    EXPECT_LT(longest.count(), 7000) << "ms the longest write waited";
  }
}

// A server whose certificate names another host gets no request, neither head nor body, however slowly its
// handshake comes. Begun within the connection, a handshake that outlasted the connection's time-out went
// on inside the request's write, where no name was checked any more; done in that write, its failure
// stayed inside the header stream and the body written after it went to the server.
TEST(ClientTls, AServerCertifiedForAnotherNameGetsNoRequestHoweverSlowItsHandshake) {
  const auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/other-name", "DNS:other.test");
  ::setenv(platform::kExtraCaFileVariable, files.caFile.c_str(), 1);
  for (const int handshakeDelayMs : {0, 1500}) {  // at once, and past the session's time-out of 1 s
    for (const std::string body : {"", "confidential"}) {
      SCOPED_TRACE(std::to_string(handshakeDelayMs) + " ms before the server's hello, body \"" + body + "\"");
      devservice::SlowHelloEnd end(files, std::chrono::milliseconds(handshakeDelayMs));
      auto session =
          platform::openClientSession(Poco::URI("https://127.0.0.1:" + std::to_string(end.port()) + "/"), 1);
      std::string answer;
      try {
        Poco::Net::HTTPRequest request(body.empty() ? Poco::Net::HTTPRequest::HTTP_GET
                                                    : Poco::Net::HTTPRequest::HTTP_POST,
                                       "/", Poco::Net::HTTPMessage::HTTP_1_1);
        if (!body.empty()) request.setContentLength(static_cast<std::streamsize>(body.size()));
        session->sendRequest(request) << body << std::flush;
        Poco::Net::HTTPResponse response;
        Poco::StreamCopier::copyToString(session->receiveResponse(response), answer);
      } catch (const Poco::Exception&) {
      }
      session.reset();
      EXPECT_EQ(end.requestSeen(), "");
      EXPECT_EQ(answer, "");
    }
  }
  ::unsetenv(platform::kExtraCaFileVariable);
}

// A proxy's answer to CONNECT is bounded as a whole by the reply time-out, not per read: one that trickles
// its answer a byte at a time for as long as the client stays fails as a time-out a reply time-out after
// the connection stood (the time-out is 1 s; each byte came well within it, so the fault held the tunnel
// for as long as the proxy sent). A refusal names the proxy's status and reason (each control character
// and bad byte of it as "?"), and an answer that is no HTTP says so: before, both read as "Connection
// refused: host:port" or as a bad message of the parser.
TEST(ClientTls, AProxysAnswerToConnectEndsWithinItsTimeOutAndSaysWhatItWas) {
  const struct {
    const char* name;
    devservice::TricklingEnd::Script script;
    std::string kind;  // the exception's name
    std::string text;  // found in its text
  } cases[] = {
      {"trickled", {"HTTP/1.1 200 Connection established\r\nX-Slow: ", "a"}, "Timeout", ""},
      {"refused",
       {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n", ""},
       "Connection refused",
       "slow.test:443: the proxy answered 407 Proxy Authentication Required"},
      {"no way", {"HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n", ""}, "Connection refused",
       "the proxy answered 502 Bad Gateway"},
      // Its reason shows no control character (C1 ones too) or bad byte as it came.
      {"controls in the reason",
       {"HTTP/1.1 407 Go\x1b[2J\xc2\x85" "away\xc2\x9b\xff\xfe\x07\r\nContent-Length: 0\r\n\r\n", ""},
       "Connection refused", "slow.test:443: the proxy answered 407 Go?[2J?away????"},
      {"garbage", {"SSH-2.0-OpenSSH_9.2\r\n", ""}, "Malformed message", "slow.test:443: the proxy's answer to CONNECT is not HTTP"},
      {"no version", {"hello 200 OK\r\n\r\n", ""}, "Malformed message", "is not HTTP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = std::make_unique<devservice::TricklingEnd>(c.script);
    const Poco::Net::SocketAddress address("127.0.0.1", proxy->port());
    const auto began = std::chrono::steady_clock::now();
    auto tunnel = std::async(std::launch::async, [&] {
      try {
        platform::openProxyTunnel(address, "127.0.0.1", "slow.test", 443, Poco::Timespan(1, 0), Poco::Timespan(1, 0));
      } catch (const Poco::Exception& e) {
        return std::make_pair(std::string(e.name()), e.displayText());
      }
      return std::make_pair(std::string("none"), std::string());
    });
    if (tunnel.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting for the proxy's answer";
      proxy.reset();  // ends the trickle, and so the wait
      tunnel.wait();
      continue;
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    const auto [kind, text] = tunnel.get();
    EXPECT_EQ(kind, c.kind) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_LT(waited.count(), 8000) << "ms waited";
    ASSERT_EQ(proxy->requestHeads().size(), 1u);
    EXPECT_EQ(proxy->requestHeads()[0], "CONNECT slow.test:443 HTTP/1.1\r\nHost: slow.test:443\r\n\r\n");
  }
}
}  // namespace
