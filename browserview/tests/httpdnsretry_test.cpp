/*
 * Tests how the resource manager retries a failed static-file request through an HTTP DNS lookup.
 * Each test starts a local server with a fake HTTP DNS route, points NAMEFINDER_URL at it, maps
 * cdn.example to two addresses and selects the "HttpDns" type through the settings switch.
 * TearDown clears the type, stops the server and removes the variable. respond() passes a made-up
 * response to OnResourceResponse and reports whether a restart was asked for; the request's URL
 * and headers are rewritten in place. dns_ records every query, so tests can count lookups and
 * check the account that was sent.
 */
#include "requestfixtures.h"
#include "resource/xresourcemanager.h"
#include "xcefsetting.h"

#include "devservice/httpdns.h"
#include "devservice/server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace requesttest;

class HttpDnsRetry : public testing::Test {
 protected:
  void SetUp() override {
    dns_ = devservice::installHttpDns(server_);
    server_.start();
    // The endpoint is the server's base URL plus the HTTP DNS path. It is read after start(), and
    // the final 1 overwrites any value already in the environment.
    setenv("NAMEFINDER_URL", (server_.baseUrl() + devservice::kHttpDnsPath).c_str(), 1);
    dns_->setAddresses("cdn.example", {"10.1.2.3", "10.1.2.4"});
    setType("HttpDns");
  }
  void TearDown() override {
    // The switch is reset so that a later test does not inherit the type. The same reason applies
    // to the account switches cleared at the end of the signing test.
    setType("");
    server_.stop();
    unsetenv("NAMEFINDER_URL");
  }

  // The tests rely on a second AppendSwitch with the same name replacing the first value. The
  // signing test depends on this when it swaps in a wrong key.
  static void setType(const std::string& type) { XCefSetting::IniStance()->AppendSwitch("http-dns-parse-type", type); }

  // True when the manager asked for a restart; the request is changed in place.
  bool respond(const CefRefPtr<CefRequest>& request, int status) {
    // Only the status matters here. The wrapper's URL is never used; the wrapper only supplies the
    // browser and frame passed to the manager.
    CefRefPtr<CefResponse> response = CefResponse::Create();
    response->SetStatus(status);
    scoped_refptr<XRequestWrapper> wrapper = makeWrapper("https://unused/");
    return manager_.OnResourceResponse(wrapper->GetBrowser(), wrapper->GetFrame(), request, response);
  }

  // Scans this process's memory map for libnamefinder.so, which shows whether the lookup library
  // was ever loaded.
  static bool moduleLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      if (line.find("libnamefinder.so") != std::string::npos) return true;
    }
    return false;
  }

  devservice::Server server_;
  std::shared_ptr<devservice::HttpDns> dns_;
  XResourceManager manager_;
};

// Only the host is swapped for the first address; port, path, query and fragment stay. The
// original name moves into a Host header and RetryCount: 1 is added. The query carries no account
// because the type is "HttpDns".
TEST_F(HttpDnsRetry, AFailedStaticFileIsRetriedOnceAgainstTheResolvedAddress) {
  const BrowserLog log;
  CefRefPtr<CefRequest> request = makeRequest("https://cdn.example:8443/img/a.png?v=1#x", {{"Accept", "*/*"}});
  ASSERT_TRUE(respond(request, 404));
  EXPECT_EQ(request->GetURL().ToString(), "https://10.1.2.3:8443/img/a.png?v=1#x");
  EXPECT_EQ(headerText(request), "Accept: */*; Host: cdn.example; RetryCount: 1");
  EXPECT_TRUE(log.has("browser[3]->frame[11]: Retry request use 10.1.2.3(https://cdn.example:8443/img/a.png?v=1#x)"))
      << log.text();
  EXPECT_EQ(dns_->queries().size(), 1u);
  EXPECT_EQ(dns_->queries()[0].host, "cdn.example");
  EXPECT_EQ(dns_->queries()[0].accountId, "");

  // The retried request fails again: no second retry, no second query.
  EXPECT_FALSE(respond(request, 404));
  EXPECT_EQ(request->GetURL().ToString(), "https://10.1.2.3:8443/img/a.png?v=1#x");
  EXPECT_EQ(dns_->queries().size(), 1u);
}

// Expected retries: static extensions with any status outside 200..299, which includes 0 and 304.
// B.JS, html, json and a directory are not retried, and neither is a host with no addresses.
TEST_F(HttpDnsRetry, OnlyFailedStaticFilesAreRetried) {
  const struct {
    const char* url;
    int status;
    bool retried;
  } cases[] = {
      {"https://cdn.example/a.js", 500, true},     {"https://cdn.example/b.min.js", 404, true},
      {"https://cdn.example/a.css", 304, true},    {"https://cdn.example/a.woff2", 0, true},
      {"https://cdn.example/a.jpeg", 403, true},   {"https://cdn.example/a.js", 200, false},
      {"https://cdn.example/a.js", 204, false},    {"https://cdn.example/a.js", 299, false},
      {"https://cdn.example/a.html", 404, false},  {"https://cdn.example/B.JS", 404, false},
      {"https://cdn.example/a/", 404, false},      {"https://cdn.example/a.json", 404, false},
      {"https://unknown.example/a.js", 404, false},
  };
  for (const auto& c : cases) {
    CefRefPtr<CefRequest> request = makeRequest(c.url);
    EXPECT_EQ(respond(request, c.status), c.retried) << c.url << " " << c.status;
    // The URL changes exactly when a restart is asked for, so an unchanged URL shows that no
    // rewrite happened.
    EXPECT_EQ(request->GetURL().ToString() != c.url, c.retried) << c.url;
  }
}

// Only empty strings come back, so the lookup still runs once but yields "" and no restart.
TEST_F(HttpDnsRetry, AnAddressListWithoutAddressesGivesNoRetry) {
  dns_->setAddresses("cdn.example", {"", "", ""});
  CefRefPtr<CefRequest> request = makeRequest("https://cdn.example/a.js");
  EXPECT_FALSE(respond(request, 404));
  EXPECT_EQ(dns_->queries().size(), 1u);
  EXPECT_EQ(manager_.ResolveHostByHttpDns("cdn.example"), "");
}

// requireAccount makes the fake endpoint answer only queries signed with this account and key. A
// wrong key, or a type that sends no account, gives "".
TEST_F(HttpDnsRetry, TheBaiduTypeSignsWithTheAccountOfTheSwitches) {
  dns_->requireAccount("acct-1", "s3cret-key");
  XCefSetting::IniStance()->AppendSwitch("baidu-http-dns-id", "acct-1");
  XCefSetting::IniStance()->AppendSwitch("baidu-http-dns-secret-key", "s3cret-key");
  setType("Baidu");
  EXPECT_EQ(manager_.ResolveHostByHttpDns("cdn.example"), "10.1.2.3");
  ASSERT_EQ(dns_->queries().size(), 1u);
  EXPECT_EQ(dns_->queries()[0].accountId, "acct-1");
  EXPECT_TRUE(dns_->queries()[0].signatureValid);

  XCefSetting::IniStance()->AppendSwitch("baidu-http-dns-secret-key", "wrong");
  EXPECT_EQ(manager_.ResolveHostByHttpDns("cdn.example"), "");

  // Another type never sends the account: the end refuses the unsigned query.
  setType("Other");
  EXPECT_EQ(manager_.ResolveHostByHttpDns("cdn.example"), "");
  EXPECT_EQ(dns_->queries().back().accountId, "");
  XCefSetting::IniStance()->AppendSwitch("baidu-http-dns-id", "");
  XCefSetting::IniStance()->AppendSwitch("baidu-http-dns-secret-key", "");
}

// With an empty type there is no query, and the lookup library never appears among the process's
// mappings.
TEST_F(HttpDnsRetry, SwitchedOffNothingIsRetriedAndNoModuleLoads) {
  setType("");
  CefRefPtr<CefRequest> request = makeRequest("https://cdn.example/a.js");
  EXPECT_FALSE(respond(request, 404));
  EXPECT_EQ(request->GetURL().ToString(), "https://cdn.example/a.js");
  EXPECT_TRUE(dns_->queries().empty());
  EXPECT_FALSE(moduleLoaded());
}

// The addresses are the final answer's: interim replies before it (an early hint) are read past. Before,
// the hint was taken for the answer, a status other than 200, and nothing was resolved.
TEST_F(HttpDnsRetry, TheAnswerAfterInterimRepliesIsRead) {
  // The shared_ptr is copied into the route so the handler captures the fake itself rather than
  // the fixture. The handler replaces the default route with one whose answer is preceded by a 103
  // interim reply.
  std::shared_ptr<devservice::HttpDns> dns = dns_;
  server_.route("GET", devservice::kHttpDnsPath, [dns](const devservice::Request& request) {
    devservice::Response answer = dns->answer(request);
    answer.interim = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
    return answer;
  });
  EXPECT_EQ(manager_.ResolveHostByHttpDns("cdn.example"), "10.1.2.3");
  EXPECT_EQ(dns_->queries().size(), 1u);
}

// With the server stopped, the lookup cannot succeed, so the test expects no restart and an
// untouched URL.
TEST_F(HttpDnsRetry, AnUnreachableEndGivesNoRetry) {
  server_.stop();
  CefRefPtr<CefRequest> request = makeRequest("https://cdn.example/a.js");
  EXPECT_FALSE(respond(request, 404));
  EXPECT_EQ(request->GetURL().ToString(), "https://cdn.example/a.js");
}

}  // namespace
