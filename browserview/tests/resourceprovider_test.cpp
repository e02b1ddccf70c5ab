/*
 * Tests XResourceProvider, which turns a rule and a request into a cache path, and
 * XCefResourceProvider, which applies it to CefResourceManager requests and records save
 * registrations in an XResourceManager keyed by request identifier. The first tests compute only
 * paths and validity, including where Binary modules may load from. The ProviderRequests fixture
 * gives each process its own temporary folder, builds requests with identifier 7 unless told
 * otherwise and reads served bodies from the handler, so later tests follow a request from
 * OnRequest to its decision, handler, save registration and CommitSave.
 */
#include "requestfixtures.h"
#include "resource/xresourcemanager.h"
#include "resource/xresourceprovider.h"

#include "platform/paths.h"
#include "strutil.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

namespace {

using namespace requesttest;

std::string digest(const std::string& text) { return browserview::md5HexDigest(text); }

// Builds a fresh provider for the rule and returns its path for a wrapper of the URL and headers;
// "" means no path.
std::string resourcePath(const std::string& rule, const std::string& url, const CefRequest::HeaderMap& headers = {}) {
  scoped_refptr<XResourceProvider> provider = new XResourceProvider(parseObject(rule));
  return provider->GetResourcePath(makeWrapper(url, headers));
}

// File joins the folder, backslashes turned into '/', with the URL's file name; only the JSON
// boolean true for md5 swaps the name for its digest, so "md5":1 is ignored. Url names the file by
// the digest of GetNameFromUrl's result plus "_" and the file name, or the digest alone with md5.
// Header takes the name from the header named by key, matched case-sensitively, and rejects
// absolute names and names with '.' or '..' segments, backslashes or percent escapes, unless md5
// replaces the name. Binary returns the bare name the module is asked for.
TEST(ResourceProvider, PathsOfTheKinds) {
  // The platform's file name for the test module, found in the program folder.
  const std::string module = platform::libraryFileName("testresources.dll");
  const struct {
    std::string rule;
    std::string url;
    CefRequest::HeaderMap headers;
    std::string path;
  } cases[] = {
      {R"({"type":"File","path":"D:\\cache"})", "https://h/a/b.js", {}, "D:/cache/b.js"},
      {R"({"type":"File","path":"D:\\cache"})", "https://h/a/", {}, "D:/cache/index.html"},
      {R"({"type":"File","path":"/c/","md5":true})", "https://h/x/app.js", {}, "/c/" + digest("app.js")},
      {R"({"type":"File","path":"/c/","md5":1})", "https://h/x/app.js", {}, "/c/app.js"},
      {R"({"type":"File","path":"/c","selecter":{"type":"Host","key":"other"}})", "https://h/x/app.js", {}, ""},
      {R"({"type":"Url","path":"/c","mode":"hp"})", "https://h/a/b.js?v=1", {}, "/c/" + digest("h/a/b.js") + "_b.js"},
      {R"({"type":"Url","path":"/c","mode":"hp","md5":true})", "https://h/a/b.js?v=1", {}, "/c/" + digest("h/a/b.js")},
      {R"({"type":"Url","path":"/c","md5":true})", "https://h/a/b.js?v=2", {}, "/c/" + digest("https://h/a/b.js?v=2")},
      {R"({"type":"Url","path":"/c","md5":true})", "https://h/a/b.js?v=3", {}, "/c/" + digest("https://h/a/b.js?v=3")},
      {R"({"type":"Url","path":"/c","mode":"url"})", "https://h/a/b.js?urlNameMode=p&v=1", {},
       "/c/" + digest("/a/b.js") + "_b.js"},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"X-Res", "sub/file.js"}}, "/c/sub/file.js"},
      {R"({"type":"Header","path":"/c","key":"X-Res","md5":true})", "https://h/a", {{"X-Res", "sub/file.js"}},
       "/c/" + digest("sub/file.js")},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"x-res", "f.js"}}, ""},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {}, ""},
      // A name from a header never leaves the folder.
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"X-Res", "../etc/passwd"}}, ""},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"X-Res", "a/../../x"}}, ""},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"X-Res", "/etc/passwd"}}, ""},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"X-Res", "a\\..\\..\\x"}}, ""},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"X-Res", "..%2Fx"}}, ""},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"X-Res", "%2e%2e/x"}}, ""},
      {R"({"type":"Header","path":"/c","key":"X-Res"})", "https://h/a", {{"X-Res", "a/./b"}}, ""},
      {R"({"type":"Header","path":"/c","key":"X-Res","md5":true})", "https://h/a", {{"X-Res", "../x"}},
       "/c/" + digest("../x")},
      // A URL's file name cannot climb either: the URL's path is canonical before it is split.
      {R"({"type":"File","path":"/c"})", "https://h/a/%2e%2e/%2E%2E/passwd", {}, "/c/passwd"},
      {R"({"type":"File","path":"/c"})", "foo:a/..", {}, ""},
      {R"({"type":"Binary","path":")" + module + R"("})", "https://h/x/module.js", {}, "module.js"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resourcePath(c.rule, c.url, c.headers), c.path) << c.rule << " on " << c.url;
  }
}

// File and Url need a non-empty string path, Header also a non-empty key, and the type word must
// match exactly. A nested selecter must be valid, and a Binary rule is valid only when its module
// is found.
TEST(ResourceProvider, Validity) {
  const struct {
    const char* rule;
    bool valid;
  } cases[] = {
      {R"({"type":"File","path":"/c"})", true},
      {R"({"type":"File","path":""})", false},
      {R"({"type":"File"})", false},
      {R"({"type":"File","path":3})", false},
      {R"({"type":"Url","path":"/c"})", true},
      {R"({"type":"Header","path":"/c"})", false},
      {R"({"type":"Header","path":"/c","key":""})", false},
      {R"({"type":"Header","path":"/c","key":"X"})", true},
      {R"({"type":"file","path":"/c"})", false},
      {R"({"type":"File","path":"/c","selecter":{"type":"Hosts","key":"h"}})", false},
      {R"({"type":"File","path":"/c","selecter":{"type":"Host","key":"h"}})", true},
      {R"({"type":"Binary","path":"testresources.dll"})", true},
      {R"({"type":"Binary","path":"nosuchmodule.dll"})", false},
      {R"({"type":"Binary"})", false},
  };
  for (const auto& c : cases) {
    scoped_refptr<XResourceProvider> provider = new XResourceProvider(parseObject(c.rule));
    EXPECT_EQ(provider->IsValid(), c.valid) << c.rule;
  }
}

// A Binary path passes only when it resolves into the program's own folder: the bare name and an
// absolute path there, with either separator, pass, while paths climbing out with '..' and a copy
// in another folder fail.
TEST(ResourceProvider, BinaryModulesLoadOnlyFromTheProgramFolder) {
  const std::string module = platform::libraryFileName("testresources.dll");
  const std::string elsewhere = lumtest::tempHome() + "/modules";
  ASSERT_TRUE(platform::makeDirectories(elsewhere));
  const std::string copy = elsewhere + "/" + module;
  {
    std::ifstream in(platform::joinPath(platform::executableDirectory(), module), std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  const struct {
    std::string path;
    bool valid;
  } cases[] = {
      {"testresources.dll", true},
      {platform::executableDirectory() + "/testresources.dll", true},
      {platform::executableDirectory() + "\\testresources.dll", true},
      {copy, false},
      {elsewhere + "/testresources.dll", false},
      {platform::executableDirectory() + "/../bin/../../testresources.dll", false},
      {"../testresources.dll", false},
  };
  for (const auto& c : cases) {
    CefRefPtr<CefDictionaryValue> rule = CefDictionaryValue::Create();
    rule->SetString("type", "Binary");
    rule->SetString("path", c.path);
    scoped_refptr<XResourceProvider> provider = new XResourceProvider(rule);
    EXPECT_EQ(provider->IsValid(), c.valid) << c.path;
  }
  std::remove(copy.c_str());
}

class ProviderRequests : public testing::Test {
 protected:
  // The process id keeps concurrent runs apart, and the trailing '/' lets names be appended
  // directly.
  void SetUp() override {
    folder_ = testing::TempDir() + "/providers_" + std::to_string(getpid()) + "/";
    ASSERT_TRUE(platform::makeDirectories(folder_));
  }
  // Removes the whole folder, including anything CommitSave or the tests left in it.
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  void write(const std::string& name, const std::string& content) { std::ofstream(folder_ + name) << content; }

  // Rules are written as bare members and wrapped in braces here; every provider reports to the
  // fixture's manager_.
  std::unique_ptr<XCefResourceProvider> provider(const std::string& body) {
    return std::make_unique<XCefResourceProvider>(parseObject("{" + body + "}"), &manager_);
  }

  // The identifier, 7 unless given, is the key under which manager_ keeps save registrations;
  // taken receives OnRequest's answer, and the request is returned so its decision and handler can
  // be checked.
  scoped_refptr<CefResourceManager::Request> ask(XCefResourceProvider& provider, const std::string& url,
                                                 bool& taken, uint64 identifier = 7) {
    scoped_refptr<XRequestWrapper> wrapper = makeWrapper(url);
    wrapper->GetRequest()->SetIdentifier(identifier);
    scoped_refptr<CefResourceManager::Request> request =
        new CefResourceManager::Request(wrapper->GetRequest(), wrapper->GetBrowser(), wrapper->GetFrame());
    taken = provider.OnRequest(request);
    return request;
  }

  // Appends only the bytes each ReadResponse call reports, until it returns false; no handler
  // gives "".
  static std::string body(const scoped_refptr<CefResourceManager::Request>& request) {
    CefRefPtr<CefResourceHandler> handler = request->handler();
    if (!handler) return std::string();
    std::string text;
    char buffer[256];
    int read = 0;
    while (handler->ReadResponse(buffer, sizeof buffer, read, nullptr)) text.append(buffer, read);
    return text;
  }

  std::string folder_;
  XResourceManager manager_;
};

// An existing file is taken and served with the decision left at continued, its MIME type from the
// extension, no save registration, and the manager remembering the local file for the URL. The log
// line carries the fixtures' browser and frame ids and the rule's name, and serving moves both
// file times forward.
TEST_F(ProviderRequests, ServesAnExistingFileAndMarksItUsed) {
  const BrowserLog log;
  write("app.js", "var served = 1;");
  // Sets access and modification times to 1000 seconds after the epoch so the last checks can see
  // serving update them.
  struct timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder_ + "app.js").c_str(), old, 0), 0);
  auto file = provider(R"("name":"cache","type":"File","path":")" + folder_ + R"(","save":true)");
  bool taken = false;
  auto request = ask(*file, "https://h/x/app.js?v=1", taken);
  EXPECT_TRUE(taken);
  EXPECT_EQ(request->decision(), CefResourceManager::Request::Decision::kContinued);
  EXPECT_EQ(body(request), "var served = 1;");
  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64 length = 0;
  CefString redirect;
  request->handler()->GetResponseHeaders(response, length, redirect);
  EXPECT_EQ(response->GetMimeType().ToString(), "application/javascript");
  EXPECT_EQ(manager_.GetSaveRegistration(7), nullptr);
  EXPECT_EQ(manager_.GetLocalSourcePath(makeWrapper("https://h/x/app.js?v=1")), folder_ + "app.js");
  EXPECT_TRUE(log.has("browser[3]->frame[11]: cache Provider Resource (https://h/x/app.js?v=1)")) << log.text();
  struct stat info {};
  ASSERT_EQ(stat((folder_ + "app.js").c_str(), &info), 0);
  EXPECT_GT(info.st_mtime, 1000);
  EXPECT_GT(info.st_atime, 1000);
}

// A missing file is taken without a handler. Only the JSON boolean true for save registers the
// provider, and break turns the decision to stopped; a Header rule whose header is absent has no
// path, so it stops without registering.
TEST_F(ProviderRequests, MissingFilesAreRegisteredForSavingOrPassedOn) {
  const struct {
    std::string rule;
    bool registered;
    CefResourceManager::Request::Decision decision;
  } cases[] = {
      {R"("type":"File","path":")" + folder_ + R"(","save":true)", true, CefResourceManager::Request::Decision::kContinued},
      {R"("type":"File","path":")" + folder_ + R"(","save":false)", false, CefResourceManager::Request::Decision::kContinued},
      {R"("type":"File","path":")" + folder_ + R"(","save":"true")", false,
       CefResourceManager::Request::Decision::kContinued},
      {R"("type":"File","path":")" + folder_ + R"(","save":true,"break":true)", true,
       CefResourceManager::Request::Decision::kStopped},
      {R"("type":"Header","key":"X-Missing","path":")" + folder_ + R"(","save":true,"break":true)", false,
       CefResourceManager::Request::Decision::kStopped},
  };
  for (const auto& c : cases) {
    // A fresh manager per row keeps one row's registration from answering the next row's lookup.
    XResourceManager manager;
    XCefResourceProvider provider(parseObject("{" + c.rule + "}"), &manager);
    scoped_refptr<XRequestWrapper> wrapper = makeWrapper("https://h/x/missing.js");
    scoped_refptr<CefResourceManager::Request> request =
        new CefResourceManager::Request(wrapper->GetRequest(), wrapper->GetBrowser(), wrapper->GetFrame());
    EXPECT_TRUE(provider.OnRequest(request)) << c.rule;
    EXPECT_EQ(manager.GetSaveRegistration(7) == &provider, c.registered) << c.rule;
    EXPECT_EQ(request->decision(), c.decision) << c.rule;
    EXPECT_FALSE(request->handler());
  }
}

// When the nested selecter fails, OnRequest returns false and changes nothing: decision pending,
// no registration and no log line, even with save and break set.
TEST_F(ProviderRequests, AProviderThatDoesNotMatchLeavesTheRequestAlone) {
  const BrowserLog log;
  write("app.js", "x");
  auto file = provider(R"("type":"File","path":")" + folder_ +
                       R"(","save":true,"break":true,"selecter":{"type":"Host","key":"other"})");
  bool taken = true;
  auto request = ask(*file, "https://h/x/app.js", taken);
  EXPECT_FALSE(taken);
  EXPECT_EQ(request->decision(), CefResourceManager::Request::Decision::kPending);
  EXPECT_EQ(manager_.GetSaveRegistration(7), nullptr);
  EXPECT_FALSE(log.has("Provider Resource")) << log.text();
}

// Both providers miss the file for identifier 7; the second registration does not replace the
// first, and a third provider that finds the file clears the registration.
TEST_F(ProviderRequests, TheFirstRegistrationStaysAndAServingProviderRemovesIt) {
  auto first = provider(R"("type":"File","path":")" + folder_ + R"(a/","save":true)");
  auto second = provider(R"("type":"Url","mode":"p","path":")" + folder_ + R"(b/","save":true)");
  bool taken = false;
  ask(*first, "https://h/x/app.js", taken);
  ask(*second, "https://h/x/app.js", taken);
  EXPECT_EQ(manager_.GetSaveRegistration(7), first.get());

  ASSERT_TRUE(platform::makeDirectories(folder_ + "c"));
  write("c/app.js", "x");
  auto serving = provider(R"("type":"File","path":")" + folder_ + R"(c/")");
  auto request = ask(*serving, "https://h/x/app.js", taken);
  EXPECT_TRUE(request->handler());
  EXPECT_EQ(manager_.GetSaveRegistration(7), nullptr);
}

// GetSavePath is the cache file plus ".tmp" with save on and "" otherwise. CommitSave moves a
// finished copy over an old file or an empty folder, after which the copy's name reports size 0;
// when a folder with contents is in the way, the copy is removed instead.
TEST_F(ProviderRequests, CommitSaveReplacesTheFileWithTheSavedCopy) {
  scoped_refptr<XResourceProvider> file =
      new XResourceProvider(parseObject(R"({"type":"File","save":true,"path":")" + folder_ + R"("})"));
  scoped_refptr<XRequestWrapper> wrapper = makeWrapper("https://h/x/app.js");
  EXPECT_EQ(file->GetSavePath(wrapper), folder_ + "app.js.tmp");
  const struct {
    const char* what;
    bool folderInTheWay;
  } cases[] = {{"a file cached before", false}, {"an empty folder under its name", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folderInTheWay) {
      std::remove((folder_ + "app.js").c_str());
      ASSERT_TRUE(platform::makeDirectories(folder_ + "app.js"));
    } else {
      write("app.js", "old");
    }
    write("app.js.tmp.Ab12Cd", "new");
    file->CommitSave(wrapper, folder_ + "app.js.tmp.Ab12Cd");
    std::ifstream in(folder_ + "app.js");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "new");
    EXPECT_EQ(GetFileSize(folder_ + "app.js.tmp.Ab12Cd"), 0);
  }

  // A copy that cannot take the file's place is not left behind.
  std::remove((folder_ + "app.js").c_str());
  ASSERT_TRUE(platform::makeDirectories(folder_ + "app.js/inside"));
  write("app.js.tmp.Ef34Gh", "new");
  file->CommitSave(wrapper, folder_ + "app.js.tmp.Ef34Gh");
  EXPECT_FALSE(std::ifstream(folder_ + "app.js.tmp.Ef34Gh").is_open());

  scoped_refptr<XResourceProvider> noSave =
      new XResourceProvider(parseObject(R"({"type":"File","path":")" + folder_ + R"("})"));
  EXPECT_EQ(noSave->GetSavePath(wrapper), "");
}

// The copies saving requests write beside the cache files ("<file>.tmp.XXXXXX"), on their way or left by a
// crash, are never served, under their own names or any other; other names with ".tmp" in them are.
TEST_F(ProviderRequests, CopiesOfSavesOnTheirWayAreNeverServed) {
  // In these rows only names ending in ".tmp." and exactly six characters count as copies:
  // "x.tmp.abcdefg" has seven and is served, as are "app.tmp.js" and "notes.tmp".
  ASSERT_TRUE(platform::makeDirectories(folder_ + "sub"));
  for (const char* name : {"app.js.tmp.Ab12Cd", "sub/v.tmp.zzzzzz", "app.tmp.js", "notes.tmp", "x.tmp.abcdefg"}) {
    write(name, "on its way");
  }
  const std::string file = R"("type":"File","path":")" + folder_ + "\"";
  const struct {
    std::string rule;
    std::string url;
    CefRequest::HeaderMap headers;
    std::string path;  // the file the address names; empty: none
  } cases[] = {
      {file, "https://h/x/app.js.tmp.Ab12Cd", {}, ""},
      // The file saved under its own name is missing: the copy beside it is not taken for it.
      {file, "https://h/x/app.js", {}, folder_ + "app.js"},
      {R"("type":"Header","key":"X-Name","path":")" + folder_ + "\"", "https://h/x/a", {{"X-Name", "sub/v.tmp.zzzzzz"}},
       ""},
      {file, "https://h/x/app.tmp.js", {}, folder_ + "app.tmp.js"},
      {file, "https://h/x/notes.tmp", {}, folder_ + "notes.tmp"},
      {file, "https://h/x/x.tmp.abcdefg", {}, folder_ + "x.tmp.abcdefg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    scoped_refptr<XResourceProvider> holder = new XResourceProvider(parseObject("{" + c.rule + "}"));
    EXPECT_EQ(holder->GetResourcePath(makeWrapper(c.url, c.headers)), c.path);
    // HasResource also needs the file to exist, so app.js, never written, gets a path but no
    // resource.
    EXPECT_EQ(holder->HasResource(makeWrapper(c.url, c.headers)), c.path != "" && c.path != folder_ + "app.js");
  }
}

// The module's GetResourceData export supplies the body; an unknown name gets no handler and,
// under identifier 8, no registration even with save on, as a Binary rule has no save path. The
// module built without HasResource answers false to HasResource, yet OnRequest still serves from
// it.
TEST_F(ProviderRequests, BinaryModulesServeWhatTheyHold) {
  auto binary = provider(R"("type":"Binary","path":"testresources.dll","save":true)");
  ASSERT_TRUE(binary->GetProvider()->IsValid());
  bool taken = false;
  auto served = ask(*binary, "https://h/x/module.js", taken);
  EXPECT_EQ(body(served), "console.log('served from the module');");
  auto missing = ask(*binary, "https://h/x/other.js", taken, 8);
  EXPECT_FALSE(missing->handler());
  EXPECT_EQ(manager_.GetSaveRegistration(8), nullptr);
  EXPECT_TRUE(binary->GetProvider()->HasResource(makeWrapper("https://h/x/module.js")));
  EXPECT_EQ(binary->GetProvider()->GetSavePath(makeWrapper("https://h/x/module.js")), "");

  auto withoutHas = provider(R"("type":"Binary","path":"testresources_nohas.dll")");
  ASSERT_TRUE(withoutHas->GetProvider()->IsValid());
  EXPECT_FALSE(withoutHas->GetProvider()->HasResource(makeWrapper("https://h/x/module.js")));
  EXPECT_EQ(body(ask(*withoutHas, "https://h/x/module.js", taken)), "console.log('served from the module');");
}

}  // namespace
