/*
 * Test doubles and helpers shared by the request-interception tests. FakeFrame and FakeBrowser
 * answer every call with fixed values. makeWrapper joins a request, such a browser and a child
 * frame into an XRequestWrapper, so the log lines name browser 3 and frame 11. parseObject and
 * headerText turn JSON text and a header map into values the tests can compare. BrowserLog gives
 * each test its own log file and restores the log settings when it goes out of scope.
 */
#pragma once

#include "cef/browser.h"
#include "cef/logging.h"
#include "cef/request.h"
#include "cef/values.h"
#include "cef/browser_host.h"
#include "cef/json.h"
#include "resource/xrequestwrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

// Browsers, frames and requests for the interception's tests, and the browser log read back.
namespace requesttest {

// A frame with a fixed id, name and URL. It has no parent and no browser, and loading or running
// script does nothing.
class FakeFrame : public CefFrame {
 public:
  FakeFrame(int64 id, std::string name, std::string url, bool main) : id_(id), name_(std::move(name)), url_(std::move(url)), main_(main) {}

  bool IsValid() override { return true; }
  bool IsMain() override { return main_; }
  bool IsFocused() override { return false; }
  int64 GetIdentifier() override { return id_; }
  CefString GetName() override { return name_; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void LoadURL(const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}

 private:
  int64 id_;
  std::string name_;
  std::string url_;
  bool main_;

  IMPLEMENT_REFCOUNTING(FakeFrame);
};

// Every frame lookup returns the main frame whatever id or name is asked for, and the frame count
// is 1, or 0 when main is null. There is no host, and sending a process message fails.
class FakeBrowser : public CefBrowser {
 public:
  FakeBrowser(int id, CefRefPtr<CefFrame> main) : id_(id), main_(std::move(main)) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return id_; }
  // Sameness is pointer identity with this object.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsLoading() override { return false; }
  void Reload() override {}
  void StopLoad() override {}
  CefRefPtr<CefFrame> GetMainFrame() override { return main_; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return main_; }
  CefRefPtr<CefFrame> GetFrame(int64) override { return main_; }
  CefRefPtr<CefFrame> GetFrame(const CefString&) override { return main_; }
  size_t GetFrameCount() override { return main_ ? 1 : 0; }
  void GetFrameIdentifiers(std::vector<int64>& ids) override {
    if (main_) ids.push_back(main_->GetIdentifier());
  }
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }

 private:
  int id_;
  CefRefPtr<CefFrame> main_;

  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// A GET request with the given headers. The identifier defaults to 7 when a test names none.
inline CefRefPtr<CefRequest> makeRequest(const std::string& url, const CefRequest::HeaderMap& headers = {},
                                         uint64 identifier = 7) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->Set(url, "GET", headers);
  request->SetIdentifier(identifier);
  return request;
}

// A request of frame 11 ("child", at frameUrl) in browser 3 whose main frame (10) shows mainUrl.
inline scoped_refptr<XRequestWrapper> makeWrapper(const std::string& url, const CefRequest::HeaderMap& headers = {},
                                                  const std::string& frameUrl = "https://page.example/frame.html",
                                                  const std::string& mainUrl = "https://main.example/index.html",
                                                  const std::string& frameName = "child") {
  CefRefPtr<CefFrame> main = new FakeFrame(10, "", mainUrl, true);
  CefRefPtr<CefBrowser> browser = new FakeBrowser(3, main);
  CefRefPtr<CefFrame> frame = new FakeFrame(11, frameName, frameUrl, false);
  return new XRequestWrapper(makeRequest(url, headers), browser, frame);
}

inline CefRefPtr<CefDictionaryValue> parseObject(const std::string& json) {
  // Trailing commas are accepted. Text that is not an object records a test failure and yields an
  // empty dictionary, so the caller's later steps still run.
  CefRefPtr<CefValue> value = CefParseJSON(json, JSON_PARSER_ALLOW_TRAILING_COMMAS);
  EXPECT_TRUE(value && value->GetType() == VTYPE_DICTIONARY) << json;
  return value && value->GetType() == VTYPE_DICTIONARY ? value->GetDictionary() : CefDictionaryValue::Create();
}

// Prints each entry as "Name: value", joined by "; " in the map's order. An empty map gives "".
inline std::string headerText(const CefRefPtr<CefRequest>& request) {
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  std::string text;
  for (const auto& entry : headers) {
    if (!text.empty()) text += "; ";
    text += entry.first.ToString() + ": " + entry.second.ToString();
  }
  return text;
}

// Points the browser log at a file of its own for the life of the object.
class BrowserLog {
 public:
  // The temp dir, process id and a per-object counter make the path unique across parallel test
  // processes and across objects in one process. A leftover file is removed before the log points
  // at it.
  BrowserLog() : path_(testing::TempDir() + "/browser_log_" + std::to_string(getpid()) + "_" + std::to_string(++counter())) {
    std::remove(path_.c_str());
    cefstandin::SetLogSettings(path_, LOGSEVERITY_INFO);
  }
  // Logging goes back to an empty path at INFO, then the file is deleted.
  ~BrowserLog() {
    cefstandin::SetLogSettings("", LOGSEVERITY_INFO);
    std::remove(path_.c_str());
  }

  // A file that was never written, or was cleared, reads as "".
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  bool has(const std::string& piece) const { return text().find(piece) != std::string::npos; }
  // Only deletes the file; the log settings stay pointed at the same path, so later lines start a
  // new file.
  void clear() const { std::remove(path_.c_str()); }

 private:
  // A function-local static, increased once per constructed BrowserLog.
  static int& counter() {
    static int value = 0;
    return value;
  }
  std::string path_;
};

}  // namespace requesttest
