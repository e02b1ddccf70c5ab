// The process entry without the engine: which application each role gets, what the browser process
// stages, and what the browser application puts on the engine's command lines.
#include "browser/browser_window.h"
#include "browser/client_app.h"
#include "browser/client_app_browser.h"
#include "browser/main_context.h"
#include "browser/render_app.h"
#include "cef/commandline.h"
#include "cef/task.h"
#include "cefengine/engineruntime.h"
#include "switchstore.h"
#include "testenvironment.h"
#include "xcefsetting.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The casts are tried in this order and the first match wins. A null app, or one of none of the
// three types, gives "none".
std::string kindOf(const CefRefPtr<CefApp>& app) {
  if (dynamic_cast<browserview::XCefViewRenderApp*>(app.get())) return "render";
  if (dynamic_cast<client::ClientAppOther*>(app.get())) return "other";
  if (dynamic_cast<client::ClientAppBrowser*>(app.get())) return "browser";
  return "none";
}

// For each role the stubbed child main records which application it was handed and returns the
// row's code. The test expects InitializeContex to hand that code back unchanged and to create no
// browser process context. The role "Renderer" with a capital R gets the "other" application and
// exits with 13.
TEST(ProcessRoles, ChildProcessesRunTheEngineWithTheirApplicationAndNoContext) {
  struct Row {
    const char* type;
    const char* application;
    int exitCode;
  };
  // Each row has its own exit code, so a wrong returned value cannot pass as another row's.
  const Row rows[] = {
      {"renderer", "render", 0},
      {"zygote", "other", 7},
      {"utility", "other", 9},
      {"gpu-process", "other", 11},
      {"Renderer", "other", 13},  // the role is compared exactly
  };
  std::string seen;
  int code = 0;
  // The stub holds seen and code by reference, so it returns whatever code holds when it is
  // called; that is set per row before the call.
  cefstandin::SetSubprocessMainForTesting([&](CefRefPtr<CefApp> app) {
    seen = kindOf(app);
    return code;
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // The role is read from the process's global command line, so each row writes it there.
    CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("type", row.type);
    code = row.exitCode;
    // Clearing seen makes a row fail if the stub is not called, instead of showing the previous
    // row's label.
    seen.clear();
    EXPECT_EQ(XCefSetting::IniStance()->InitializeContex(nullptr), row.exitCode);
    EXPECT_EQ(seen, row.application);
    EXPECT_EQ(BrowserProcessContext::Current(), nullptr);
  }
  // Removing the stub lets later tests reach the real child path.
  cefstandin::SetSubprocessMainForTesting(nullptr);
  XCefSetting::IniStance()->UnInitializeContex();  // no context: nothing to stop
}

// With no child role, InitializeContex must return a negative value, never call the child main,
// and leave a context in place. It also stages the engine's environment before the application
// object exists. "--no-sandbox" is given with its dashes, and the check looks for "no-sandbox"
// without dashes so that neither form may pass.
TEST(ProcessRoles, TheBrowserProcessStagesTheEngineBeforeTheApplicationObject) {
  bool childRan = false;
  cefstandin::SetSubprocessMainForTesting([&](CefRefPtr<CefApp>) {
    childRan = true;
    return 0;
  });
  XCefSetting* setting = XCefSetting::IniStance();
  setting->AppendSwitch("disable-gpu", "");
  setting->AppendSwitch("--no-sandbox", "");
  EXPECT_LT(setting->InitializeContex(nullptr), 0);
  EXPECT_FALSE(childRan);
  ASSERT_NE(BrowserProcessContext::Current(), nullptr);
  // The helper executable is expected beside the test binary, under the name browserhelper.
  EXPECT_EQ(std::string(std::getenv("QTWEBENGINEPROCESS_PATH")), lumtest::binaryDir() + "/browserhelper");
  const std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  EXPECT_NE(flags.find("--disable-gpu"), std::string::npos) << flags;
  EXPECT_EQ(flags.find("no-sandbox"), std::string::npos) << flags;
  // The engine's installed data stay in use unless a switch names other folders.
  EXPECT_EQ(std::getenv("QTWEBENGINE_RESOURCES_PATH"), nullptr);
  EXPECT_EQ(std::getenv("QTWEBENGINE_LOCALES_PATH"), nullptr);
  // The UI thread does not run before the application object exists.
  EXPECT_FALSE(CefPostTask(TID_UI, CefCreateClosureTask([] {})));
  // Ends the context so the next test starts without one.
  setting->UnInitializeContex();
  cefstandin::SetSubprocessMainForTesting(nullptr);
}

// Chromium's reading of the text in its environment: an argument ends at a blank outside double quotes,
// and the quotes are dropped.
std::vector<std::string> asChromiumReadsIt(const char* text) {
  // Quotes toggle a mode in which blanks belong to the argument. A pair of quotes starts an
  // argument even if empty, so a "" "b" gives {"a", "", "b"}. Runs of blanks give no empty
  // arguments, and a null text gives none.
  std::vector<std::string> arguments;
  if (!text) return arguments;
  std::string current;
  bool quoted = false;
  bool started = false;
  for (const char* c = text; *c; ++c) {
    if (*c == '"') {
      quoted = !quoted;
      started = true;
    } else if (*c == ' ' && !quoted) {
      if (started) arguments.push_back(current);
      current.clear();
      started = false;
    } else {
      current.push_back(*c);
      started = true;
    }
  }
  if (started) arguments.push_back(current);
  return arguments;
}

// Every pattern is written, numbered by store, into four stores: the process command line, the
// process-wide settings, a settings file, and a second file named only from the first. After
// InitializeContex the browser's flag text and the children's switch text are split as Chromium
// would split them. The test then checks three things: no refused switch appears, every key is
// plain, and a value with blanks stays one argument.
TEST(ProcessRoles, NoStoreBringsAnUnsafeSwitchToTheEngineOrItsChildren) {
  // Each line goes into every store under a number of its own, so that no store's copy hides another's.
  const char* const lines[] = {
      "x%d --remote-debugging-port=9229",
      "y%d --single-process",
      "js-flags=a%d\" --disable-web-security \"",
      "remote-debugging-port=92%d",
      "--remote-debugging-pipe%d",
      "no-sandbox=%d",
      "Single-Process=%d",
      "disable-setuid-sandbox=%d",
      "disable-site-isolation-trials=%d",
      "disable-features=IsolateOrigins,site-per-process,Feature%d",
      "ignore-certificate-errors=%d",
      "with-blanks%d=1 --no-sandbox --remote-debugging-port=9230",
  };
  // The store numbers are the %d in each pattern. "remote-debugging-port=92%d" thus becomes
  // "remote-debugging-port=923" in the settings file, so each store adds a key or value of its
  // own.
  enum Store { kCommandLine = 1, kProcessWide, kSettingsFile, kNestedFile };
  // Formats one pattern for one store into a 160-byte buffer.
  auto line = [](const char* pattern, int store) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, store);
    return std::string(text);
  };
  // Splits at the first "=". "js-flags=a3\" --disable-web-security \"" gives the key "js-flags"
  // and all the rest as value. A line without "=", such as "--remote-debugging-pipe2", gives the
  // whole line as key and an empty value.
  auto split = [](const std::string& text) {
    const size_t equals = text.find('=');
    return equals == std::string::npos ? std::make_pair(text, std::string())
                                       : std::make_pair(text.substr(0, equals), text.substr(equals + 1));
  };

  std::vector<std::string> argv = {"host"};
  // Each line becomes a single argv element, so "--x1 --remote-debugging-port=9229" reaches the
  // engine as one argument containing blanks.
  for (const char* pattern : lines) argv.push_back("--" + line(pattern, kCommandLine));
  std::vector<const char*> pointers;
  // The pointers point into argv's strings, which are not changed while the command line reads
  // them.
  for (const std::string& argument : argv) pointers.push_back(argument.c_str());
  CefCommandLine::GetGlobalCommandLine()->InitFromArgv(static_cast<int>(pointers.size()), pointers.data());

  XCefSetting* setting = XCefSetting::IniStance();
  // A comma list of the keys from the process-wide store and both files, each followed by a comma.
  // Command-line keys are left out, which is why the children's check below skips that store.
  std::string childKeys;
  for (const char* pattern : lines) {
    const auto [key, value] = split(line(pattern, kProcessWide));
    setting->AppendSwitch(key, value);
    childKeys += key + ",";
  }
  const std::string outer = lumtest::tempHome() + "/outer.conf";
  const std::string nested = lumtest::tempHome() + "/nested.conf";
  {
    std::ofstream file(outer);
    for (const char* pattern : lines) {
      file << line(pattern, kSettingsFile) << "\n";
      childKeys += split(line(pattern, kSettingsFile)).first + ",";
    }
    // The outer file names the nested file, so the nested keys are reachable only through this
    // line.
    file << "config-file=" << nested << "\n";
    std::ofstream inner(nested);
    for (const char* pattern : lines) {
      inner << line(pattern, kNestedFile) << "\n";
      childKeys += split(line(pattern, kNestedFile)).first + ",";
    }
  }
  // The children get every stored key copied onto their command lines.
  setting->AppendSwitch("subprocess-switch", childKeys);
  setting->AppendSwitch("config-file", outer);
  // The nested file's key must already be visible through the settings once config-file is set,
  // before InitializeContex runs.
  ASSERT_TRUE(setting->HasSwitch("with-blanks4"));

  // The stub keeps any child path from starting the real engine; the browser process is not
  // expected to call it.
  cefstandin::SetSubprocessMainForTesting([](CefRefPtr<CefApp>) { return 0; });
  EXPECT_LT(setting->InitializeContex(nullptr), 0);
  const std::vector<std::string> browser = asChromiumReadsIt(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"));
  const std::vector<std::string> children = asChromiumReadsIt(std::getenv("LUM_ENGINE_CHILD_SWITCHES"));
  setting->UnInitializeContex();
  cefstandin::SetSubprocessMainForTesting(nullptr);

  // Compared against each key after lowercasing and stripping trailing digits.
  const std::string refused[] = {"remote-debugging-port", "remote-debugging-pipe", "single-process",
                                 "disable-web-security",  "no-sandbox",            "disable-setuid-sandbox",
                                 "disable-site-isolation-trials", "ignore-certificate-errors"};
  for (const auto* list : {&browser, &children}) {
    SCOPED_TRACE(list == &browser ? "browser" : "children");
    for (const std::string& argument : *list) {
      SCOPED_TRACE(argument);
      // Every argument must start with "--". A fragment cut off from a quoted value, such as
      // "--disable-web-security", would still start that way, but it would then be caught by the
      // name check.
      ASSERT_EQ(argument.compare(0, 2, "--"), 0);
      // Takes the text between "--" and the first "=", or the whole rest when there is none:
      // "--js-flags=a2" gives "js-flags".
      std::string key = argument.substr(2, argument.find('=') - 2);
      // Lowercasing catches "Single-Process=3" as single-process.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_."), std::string::npos);
      // The lines' numbers aside (the request layer's own pinning of its key is no unsafe switch).
      const std::string name = key.substr(0, key.find_last_not_of("0123456789") + 1);
      for (const std::string& unsafe : refused) EXPECT_NE(name, unsafe);
      // Rejects every key that begins with "remote-debugging-", not just the two listed names.
      EXPECT_NE(key.rfind("remote-debugging-", 0), 0u);
      // disable-features may pass through, but not with IsolateOrigins among its values.
      if (key == "disable-features") {
        EXPECT_EQ(argument.find("IsolateOrigins"), std::string::npos);
      }
    }
  }
  // A value with blanks stays one argument, in the browser's list from every store and in the
  // children's from every store that the children copy from.
  for (int store : {kCommandLine, kProcessWide, kSettingsFile, kNestedFile}) {
    // The full line "--with-blanks2=1 --no-sandbox --remote-debugging-port=9230" must be one
    // element. Its key "with-blanks2" passed the checks above, and the blanks keep the rest inside
    // its value.
    const std::string whole = "--" + line("with-blanks%d=1 --no-sandbox --remote-debugging-port=9230", store);
    EXPECT_NE(std::find(browser.begin(), browser.end(), whole), browser.end()) << whole;
    // The children copy only keys named in childKeys, which holds no command-line key.
    if (store != kCommandLine) {
      EXPECT_NE(std::find(children.begin(), children.end(), whole), children.end()) << whole;
    }
  }
}

// SetUp builds a context over store_. The cases below expect the application to read the store of
// the most recently created context, since they change store_ or replace context_ and then call
// app_.
class BrowserApplication : public testing::Test {
 protected:
  void SetUp() override { context_ = new BrowserProcessContext(store_); }

  // A fresh line with program "host" and the given switches, passed through the application with
  // an empty process type, i.e. as the browser process.
  CefRefPtr<CefCommandLine> browserLine(std::initializer_list<const char*> switches = {}) {
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    line->SetProgram("host");
    for (const char* s : switches) line->AppendSwitch(s);
    app_->OnBeforeCommandLineProcessing(CefString(), line);
    return line;
  }
  // Lists switches in the map's key order, for example "flag;zero=0;". A switch without a value
  // gets no "=".
  static std::string switchesOf(const CefRefPtr<CefCommandLine>& line) {
    CefCommandLine::SwitchMap map;
    line->GetSwitches(map);
    std::string text;
    for (const auto& [key, value] : map) text += key.ToString() + (value.empty() ? "" : "=" + value.ToString()) + ";";
    return text;
  }

  // store_ is initialised here, before SetUp builds context_ from it.
  scoped_refptr<SwitchStore> store_ = new SwitchStore();
  scoped_refptr<BrowserProcessContext> context_;
  CefRefPtr<client::ClientAppBrowser> app_ = new client::ClientAppBrowser();
};

TEST_F(BrowserApplication, StoredSwitchesReachTheBrowserCommandLine) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> store;
    const char* expected;
  };
  // Kept off the line are keys named in custom-switch, plus js-object-name, custom-switch,
  // render-mode and subprocess-switch. custom-switch is split at commas without trimming, so "a,
  // b" names "a" and " b", and b still passes. A stored "--lang" arrives as "lang". A value "0" is
  // kept.
  const Case cases[] = {
      {{{"a", ""}, {"b", "1"}, {"js-object-name", "QCefClient"}, {"custom-switch", "b"}}, "a;"},
      {{{"a", ""}, {"b", ""}, {"custom-switch", "a, b"}}, "b;"},  // " b" is no key
      {{{"zero", "0"}, {"flag", ""}}, "flag;zero=0;"},
      {{{"--lang", "zh-CN"}, {"render-mode", "GDI"}, {"subprocess-switch", "x"}}, "lang=zh-CN;"},
  };
  for (const Case& c : cases) {
    // A new store and context per case keep one case's keys out of the next.
    store_ = new SwitchStore();
    context_ = new BrowserProcessContext(store_);
    for (const auto& [key, value] : c.store) store_->Set(key, value);
    EXPECT_EQ(switchesOf(browserLine()), c.expected);
  }
}

// With off-screen-rendering-enabled on the line it was handed, the application adds
// enable-begin-frame-scheduling. It adds disable-surfaces only when disable-pdf-extension is
// absent.
TEST_F(BrowserApplication, OffScreenExtrasLookAtTheCommandLineAsHandedOver) {
  EXPECT_EQ(switchesOf(browserLine({"off-screen-rendering-enabled"})),
            "disable-surfaces;enable-begin-frame-scheduling;off-screen-rendering-enabled;");
  EXPECT_EQ(switchesOf(browserLine({"off-screen-rendering-enabled", "disable-pdf-extension"})),
            "disable-pdf-extension;enable-begin-frame-scheduling;off-screen-rendering-enabled;");
  store_->Set("off-screen-rendering-enabled", "");
  // Only the store holds it: it reaches the command line, but the extras look at what was handed over.
  EXPECT_EQ(switchesOf(browserLine()), "off-screen-rendering-enabled;");

  // A child process gets none of the stored switches here.
  store_->Set("a", "");
  CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
  // As a renderer the line gets nothing, even though the store now holds "a".
  app_->OnBeforeCommandLineProcessing("renderer", child);
  EXPECT_FALSE(child->HasSwitches());
}

TEST_F(BrowserApplication, ChildSwitchesAndThePageObjectName) {
  // Of the three listed keys, "absent" is not stored and is skipped. The others are copied with
  // their values, and "a b" stays one value.
  store_->Set("subprocess-switch", "absent,js-object-name,with-value");
  store_->Set("js-object-name", "QCefClient");
  store_->Set("with-value", "a b");
  CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
  app_->OnBeforeChildProcessLaunch(child);
  EXPECT_EQ(switchesOf(child), "js-object-name=QCefClient;with-value=a b;");

  CefRefPtr<CefListValue> extra = CefListValue::Create();
  // The name is appended only when the process-wide settings hold js-object-name. The store's
  // value set above does not count, so the list stays empty.
  app_->OnRenderProcessThreadCreated(extra);
  EXPECT_EQ(extra->GetSize(), 0u);  // the name comes from the process-wide settings, which have none
  XCefSetting::IniStance()->AppendSwitch("js-object-name", "QCefClient");
  // With "first" at index 0 the name goes to index 1: it is appended, not written over the list.
  extra->SetString(0, "first");
  app_->OnRenderProcessThreadCreated(extra);
  ASSERT_EQ(extra->GetSize(), 2u);
  EXPECT_EQ(extra->GetString(1).ToString(), "QCefClient");

  // The render side takes the last text; without one it keeps "XCefClient".
  CefRefPtr<browserview::XCefViewDefaultRenderDelegate::RenderDelegate> delegate =
      new browserview::XCefViewDefaultRenderDelegate::RenderDelegate();
  // An empty list leaves the default name.
  delegate->OnRenderThreadCreated(nullptr, CefListValue::Create());
  EXPECT_EQ(delegate->objectName(), "XCefClient");
  delegate->OnRenderThreadCreated(nullptr, extra);
  EXPECT_EQ(delegate->objectName(), "QCefClient");
}

TEST_F(BrowserApplication, SplitListDropsEmptyPiecesWithoutTrimming) {
  using client::ClientAppBrowser;
  EXPECT_EQ(ClientAppBrowser::SplitList(""), std::vector<std::string>{});
  // Empty pieces are dropped, and the blank after b is kept.
  EXPECT_EQ(ClientAppBrowser::SplitList(",a,,b ,"), (std::vector<std::string>{"a", "b "}));
}

// Without stored switches the test expects locale zh-CN, the helper beside the binary, no resource
// or cache folders, and both flags off. Then each stored switch overrides its setting: an empty
// browser-subprocess-path empties the path, and off-screen-rendering-enabled turns windowless
// rendering on whatever its value.
TEST_F(BrowserApplication, EngineSettingsFromTheSwitches) {
  CefSettings defaults;
  context_->FillEngineSettings(defaults);
  EXPECT_EQ(defaults.locale.ToString(), "zh-CN");
  EXPECT_EQ(defaults.browser_subprocess_path.ToString(), lumtest::binaryDir() + "/browserhelper");
  EXPECT_TRUE(defaults.resources_dir_path.empty());
  EXPECT_TRUE(defaults.cache_path.empty());
  EXPECT_EQ(defaults.multi_threaded_message_loop, 0);
  EXPECT_EQ(defaults.windowless_rendering_enabled, 0);

  store_->Set("cache-path", "/tmp/c");
  store_->Set("log-file", "/tmp/l/browser.log");
  store_->Set("browser-subprocess-path", "");
  store_->Set("resource-dir-path", "/opt/res");
  store_->Set("locales-dir-path", "/opt/loc");
  store_->Set("locale", "en-US");
  store_->Set("multi-threaded-message-loop", "");
  store_->Set("off-screen-rendering-enabled", "false");  // presence counts
  CefSettings set;
  context_->FillEngineSettings(set);
  EXPECT_EQ(set.cache_path.ToString(), "/tmp/c");
  EXPECT_EQ(set.log_file.ToString(), "/tmp/l/browser.log");
  EXPECT_TRUE(set.browser_subprocess_path.empty());
  EXPECT_EQ(set.resources_dir_path.ToString(), "/opt/res");
  EXPECT_EQ(set.locales_dir_path.ToString(), "/opt/loc");
  EXPECT_EQ(set.locale.ToString(), "en-US");
  EXPECT_EQ(set.multi_threaded_message_loop, 1);
  EXPECT_EQ(set.windowless_rendering_enabled, 1);
}

// Adds nothing to BrowserWindow; it only lets the test create instances.
class Window : public client::BrowserWindow {};

// At 0 ms the only window is removed without the switch, and the loop must keep running. At 10 ms
// ranOn is set, the switch is stored, both windows are added and the first removed; one remains,
// so the loop goes on. At 20 ms the last is removed and RunMessageLoop must return 0. An early end
// would leave a flag false.
TEST_F(BrowserApplication, TheLastWindowEndsTheMessageLoopOnlyWithTheSwitch) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  // The loop and the timers need an application object, which lives until the test ends.
  QCoreApplication application(argc, argv);
  scoped_refptr<client::BrowserWindow> first = new Window();
  scoped_refptr<client::BrowserWindow> second = new Window();
  EXPECT_NE(first->id(), second->id());

  // Without the switch the last window's removal leaves the loop running; with it, the removal of the
  // last one of two ends it.
  bool ranOn = false;
  bool ranAfterFirstOfTwo = false;
  context_->AddBrowserWindow(first.get());
  QTimer::singleShot(0, [&] {
    context_->RemoveBrowserWindow(first.get());
    QTimer::singleShot(10, [&] {
      ranOn = true;
      store_->Set("quit-on-lastwindow-closed", "");
      context_->AddBrowserWindow(first.get());
      context_->AddBrowserWindow(second.get());
      context_->RemoveBrowserWindow(first.get());
      QTimer::singleShot(10, [&] {
        ranAfterFirstOfTwo = true;
        context_->RemoveBrowserWindow(second.get());
      });
    });
  });
  EXPECT_EQ(context_->RunMessageLoop(), 0);
  EXPECT_TRUE(ranOn);
  EXPECT_TRUE(ranAfterFirstOfTwo);
}

TEST_F(BrowserApplication, DownloadsGoToTheDocumentsFolder) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  // The expected folder is Documents under the test environment's temporary home.
  const std::string path = context_->DownloadPath("file.bin");
  EXPECT_EQ(path, lumtest::tempHome() + "/Documents/file.bin");
}

}  // namespace
