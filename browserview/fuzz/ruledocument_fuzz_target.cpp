// Rule documents from outside under arbitrary input. The first byte chooses what the rest is: a filter
// document, a provider document or one selecter object. Whatever the text, building the rules and running
// them on a few requests must neither crash nor hang; paths a provider computes stay in its folder.
#include "cef/browser_host.h"
#include "cef/json.h"
#include "cef/logging.h"
#include "resource/xrequestselecter.h"
#include "resource/xresourcemanager.h"
#include "resource/xresourceprovider.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The folder that CompleteProviderRules completes the provider rules with.
const char kFolder[] = "/nonexistent-rule-fuzz-folder/";

// A fixed frame: id 1 makes it the main frame, it has no parent or browser, and loading or running
// script does nothing.
class Frame : public CefFrame {
 public:
  Frame(int64 id, const char* name, const char* url) : id_(id), name_(name), url_(url) {}
  bool IsValid() override { return true; }
  bool IsMain() override { return id_ == 1; }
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
  IMPLEMENT_REFCOUNTING(Frame);
};

// A one-frame browser with no host: every frame lookup returns the main frame it was built with.
class Browser : public CefBrowser {
 public:
  explicit Browser(CefRefPtr<CefFrame> main) : main_(main) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return 1; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsLoading() override { return false; }
  void Reload() override {}
  void StopLoad() override {}
  CefRefPtr<CefFrame> GetMainFrame() override { return main_; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return main_; }
  CefRefPtr<CefFrame> GetFrame(int64) override { return main_; }
  CefRefPtr<CefFrame> GetFrame(const CefString&) override { return main_; }
  size_t GetFrameCount() override { return 1; }
  void GetFrameIdentifiers(std::vector<int64>& ids) override { ids.push_back(1); }
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }

 private:
  CefRefPtr<CefFrame> main_;
  IMPLEMENT_REFCOUNTING(Browser);
};

// Aborting makes the fuzzer record a failed property as a crash.
void require(bool condition) {
  if (!condition) std::abort();
}

// Module providers would load libraries of the program's folder, which are no part of this program.
bool namesModuleKind(const CefRefPtr<CefValue>& value, int depth = 0) {
  // The depth cap of 200 keeps deeply nested JSON from exhausting the stack, and null (text that
  // is not JSON) is false. It is true when any string value, at any depth, equals "Binary";
  // dictionary keys themselves are not checked.
  if (!value || depth > 200) return false;
  switch (value->GetType()) {
    case VTYPE_STRING: return value->GetString().ToString() == "Binary";
    case VTYPE_LIST: {
      CefRefPtr<CefListValue> list = value->GetList();
      for (size_t i = 0; i < list->GetSize(); ++i) {
        if (namesModuleKind(list->GetValue(i), depth + 1)) return true;
      }
      return false;
    }
    case VTYPE_DICTIONARY: {
      CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
      CefDictionaryValue::KeyList keys;
      dictionary->GetKeys(keys);
      for (const CefString& key : keys) {
        if (namesModuleKind(dictionary->GetValue(key), depth + 1)) return true;
      }
      return false;
    }
    default: return false;
  }
}

// Built once: a main frame with id 1 held by the browser, and a separate child frame with id 2,
// which is the frame every request is run against.
struct Requests {
  Requests() {
    CefRefPtr<CefFrame> main = new Frame(1, "", "https://main.example/index.html");
    browser = new Browser(main);
    frame = new Frame(2, "child", "https://page.example/frame.html?a=1#f");
  }

  std::vector<CefRefPtr<CefRequest>> make() const {
    // Covers a port with query and fragment, a trailing slash, a data URL, an encoded dot-dot
    // segment, text that is no URL, and the empty string.
    const char* urls[] = {"https://cdn.example:8443/a/b.js?v=2&a=1#top", "http://h/a/", "data:text/plain,aaaa!",
                          "https://h/x/%2e%2e/y.css", "not a url", ""};
    std::vector<CefRefPtr<CefRequest>> requests;
    uint64 id = 1;
    for (const char* url : urls) {
      CefRefPtr<CefRequest> request = CefRequest::Create();
      // One header names a file under a folder, one names a path that climbs out, and one has an
      // empty value.
      request->Set(url, "GET", {{"X-Res", "sub/file.js"}, {"X-Bad", "../../etc/passwd"}, {"cw", ""}});
      // Ids restart at 1 on each call, so every call gives fresh requests with the same ids.
      request->SetIdentifier(id++);
      requests.push_back(request);
    }
    return requests;
  }

  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
};

void runFilters(const std::string& text, const Requests& fixture) {
  XResourceManager manager;
  // The same text is given as both arguments.
  manager.InitRequestFilter(text, text);
  for (const CefRefPtr<CefRequest>& request : fixture.make()) manager.RunRequestFilters(fixture.browser, fixture.frame, request);
}

void runProviders(const std::string& text, const Requests& fixture) {
  XResourceManager manager;
  // The text is read as a provider document, completed with kFolder, then turned into providers.
  auto providers = manager.CreateProviders(CompleteProviderRules(ReadRuleDocument(text, RuleDocumentKind::kProvider), kFolder));
  for (const CefRefPtr<CefRequest>& request : fixture.make()) {
    for (const auto& provider : providers) {
      scoped_refptr<XRequestWrapper> wrapper = new XRequestWrapper(request, fixture.browser, fixture.frame);
      const std::string path = provider->GetProvider()->GetResourcePath(wrapper);
      const std::string folder = provider->GetProvider()->GetConfigValue("path")->GetString().ToString();
      // A computed path is its folder followed by a name that climbs nowhere.
      if (!path.empty()) {
        const std::string prefix = NormalizeFolder(folder);
        require(path.compare(0, prefix.size(), prefix) == 0);
        const std::string name = path.substr(prefix.size());
        // The rest must be non-empty, not absolute and free of backslashes, and no segment may be
        // "." or "..". So "sub/file.js" passes, while "sub/../x" aborts.
        require(!name.empty() && name[0] != '/' && name.find('\\') == std::string::npos);
        for (const std::string& segment : SplitString(name, '/', false)) require(segment != ".." && segment != ".");
      }
      scoped_refptr<CefResourceManager::Request> asked =
          new CefResourceManager::Request(request, fixture.browser, fixture.frame);
      // OnRequest runs on a fresh request object after the path check, so the provider's request
      // handling is exercised too.
      provider->OnRequest(asked);
    }
  }
}

void runSelecter(const std::string& text, const Requests& fixture) {
  CefRefPtr<CefValue> value = CefParseJSON(text, JSON_PARSER_ALLOW_TRAILING_COMMAS);
  // Only a JSON object can become a selecter; other text is skipped.
  if (!value || value->GetType() != VTYPE_DICTIONARY) return;
  scoped_refptr<XRequestSelecter> selecter = new XRequestSelecter(value->GetDictionary());
  // The validity answer is not used: Match runs on every request either way.
  selecter->IsValid();
  for (const CefRefPtr<CefRequest>& request : fixture.make()) {
    selecter->Match(new XRequestWrapper(request, fixture.browser, fixture.frame));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initializer sends logging to /dev/null once, on the first input.
  static const bool quiet = [] {
    cefstandin::SetLogSettings("/dev/null", LOGSEVERITY_INFO);
    return true;
  }();
  (void)quiet;
  // An empty input has no byte to choose the kind, so it is ignored.
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Input that names the module kind is dropped before any rule is built.
  if (namesModuleKind(CefParseJSON(text, JSON_PARSER_ALLOW_TRAILING_COMMAS))) return 0;
  // The fixture is built on the first input that gets here and then reused; make still yields new
  // requests each time.
  static const Requests fixture;
  // For example, first bytes 0, 3 and 6 run filters, 1, 4 and 7 run providers, and the rest run
  // the selecter.
  switch (data[0] % 3) {
    case 0: runFilters(text, fixture); break;
    case 1: runProviders(text, fixture); break;
    default: runSelecter(text, fixture); break;
  }
  return 0;
}
