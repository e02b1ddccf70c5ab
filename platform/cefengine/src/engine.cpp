#include "cef/engine.h"

#include "cef/logging.h"

#include "cef/cookie.h"
#include "cef/path_util.h"
#include "cef/task.h"
#include "cef/taskrunners.h"
#include "cefengine/chromiumflags.h"
#include "cefengine/engineruntime.h"
#include "guithreadrunner.h"
#include "pagetransport.h"
#include "renderside.h"
#include "platform/paths.h"
#include "platform/startmarks.h"
#include "qtcookiemanager.h"
#include "requestlayer.h"
#include "subprocess.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace cefstandin {

namespace {

// The engine of this process. It lives until the process ends: the Qt post-routine that stops it may run
// during static destruction.
struct Engine {
  std::mutex mutex;
  bool initialized = false;  // CefInitialize staged the engine
  bool shutDown = false;     // CefShutdown ran; nothing starts again
  bool running = false;      // the application object exists and the runtime runs
  CefRefPtr<CefApp> application;
  CefRefPtr<CefApp> renderSide;
  CefSettings settings;
  std::vector<std::pair<std::string, std::string>> pageScripts;
  SubprocessMain subprocessMainForTesting;

  // UI thread only.
  std::shared_ptr<GuiThreadRunner> ui;
  QPointer<QWebEngineProfile> profile;
  bool profileReady = false;
  CefRefPtr<QtCookieManager> cookies;
};

Engine& engine() {
  static Engine* instance = new Engine();
  return *instance;
}

void setVariable(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void installPageScript(QWebEngineProfile* profile, const std::string& name, const std::string& source,
                       quint32 world = QWebEngineScript::MainWorld) {
  QWebEngineScript script;
  script.setName(QString::fromStdString(name));
  script.setSourceCode(QString::fromStdString(source));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(world);
  script.setRunsOnSubFrames(true);
  profile->scripts()->insert(script);
}

// Chromium reads its switches when its context is made, at the first use of a profile or page; the
// staged text is written before that, with the request layer's once its proxy listens.
void stageChromiumFlags(bool withRequestLayer) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  std::vector<std::string> arguments = EngineSwitchArguments(*line);
  if (withRequestLayer) {
    for (std::string& argument : RequestLayerEngineArguments()) arguments.push_back(std::move(argument));
  }
  setVariable("QTWEBENGINE_CHROMIUM_FLAGS", JoinEngineArguments(arguments));
}

void stopRuntime();

void configureProfile() {
  Engine& e = engine();
  if (!e.running || e.profileReady) return;
  e.profileReady = true;
  // Every page loads through the request layer's proxy, whose port the engine's switches name; the
  // proxy started beside the application object's making and the program's own start steps. The
  // variable exists since CefInitialize, so its new value replaces the old one in place while other
  // threads run.
  if (!AwaitRequestLayer()) LOG(ERROR) << "The request layer could not listen; pages load without hooks.";
  platform::markStart("request-layer");
  stageChromiumFlags(true);
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  e.profile = profile;

  const std::string cachePath = e.settings.cache_path.ToString();
  if (cachePath.empty()) {
    // Without a cache folder nothing of the session stays on disk.
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  } else {
    profile->setCachePath(QString::fromStdString(cachePath));
    profile->setPersistentStoragePath(QString::fromStdString(cachePath));
  }

  // The engine takes neither the user agent nor the language from its switches: the profile sets both.
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  const std::string userAgent = line->GetSwitchValue("user-agent").ToString();
  if (!userAgent.empty()) profile->setHttpUserAgent(QString::fromStdString(userAgent));
  const std::string locale = e.settings.locale.ToString();
  if (!locale.empty()) profile->setHttpAcceptLanguage(QString::fromStdString(locale));

  e.cookies = new QtCookieManager(profile->cookieStore());
  SetGlobalCookieManager(e.cookies);

  // The frames' transport comes first, so that it listens before any page script can speak.
  installPageScript(profile, "frame transport", TransportScript(), QWebEngineScript::ApplicationWorld);
  installPageScript(profile, "uncaught error watch", ErrorWatchScript());
  std::vector<std::pair<std::string, std::string>> scripts;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    scripts = e.pageScripts;
  }
  for (const auto& [name, source] : scripts) installPageScript(profile, name, source);

  // The render side serves this process's pages from here: it gets what the browser side hands every
  // render process, then registers its page scripts.
  CefRefPtr<CefListValue> extraInfo = CefListValue::Create();
  CefRefPtr<CefBrowserProcessHandler> browserHandler =
      e.application ? e.application->GetBrowserProcessHandler() : nullptr;
  if (browserHandler) browserHandler->OnRenderProcessThreadCreated(extraInfo);
  CefRefPtr<CefRenderProcessHandler> renderHandler = e.renderSide ? e.renderSide->GetRenderProcessHandler() : nullptr;
  if (renderHandler) {
    renderHandler->OnRenderThreadCreated(extraInfo);
    renderHandler->OnWebKitInitialized();
  }
  platform::markStart("engine-profile");
}

void contextInitialized() {
  Engine& e = engine();
  if (!e.running) return;
  configureProfile();
  CefRefPtr<CefBrowserProcessHandler> handler = e.application ? e.application->GetBrowserProcessHandler() : nullptr;
  if (handler) handler->OnContextInitialized();
}

// Runs while the application object is being made.
void startRuntime() {
  Engine& e = engine();
  if (!e.initialized || e.shutDown || e.running) return;
  e.running = true;
  e.ui = std::make_shared<GuiThreadRunner>();
  SetTaskRunner(TID_UI, e.ui);
  StartIoThread();
  qAddPostRoutine(stopRuntime);
  QMetaObject::invokeMethod(QCoreApplication::instance(), contextInitialized, Qt::QueuedConnection);
  platform::markStart("engine-runtime");
}

void stopRuntime() {
  Engine& e = engine();
  if (!e.running) return;
  e.running = false;
  // The IO thread finishes its tasks first; what they post to the UI thread afterwards is refused.
  SetGlobalCookieManager(nullptr);
  StopIoThread();
  if (e.ui) e.ui->Stop();
  SetTaskRunner(TID_UI, nullptr);
  e.ui.reset();
  if (e.cookies) e.cookies->Detach();
  e.cookies = nullptr;
  e.profile.clear();
  e.profileReady = false;
}

std::vector<std::string> argvOf(const CefCommandLine& line) {
  std::vector<CefString> argv;
  line.GetArgv(argv);
  std::vector<std::string> result;
  for (const CefString& argument : argv) result.push_back(argument.ToString());
  return result;
}

}  // namespace

QWebEngineProfile* EngineProfile() {
  Engine& e = engine();
  if (!e.running || !QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
    return nullptr;
  }
  configureProfile();
  return e.profile;
}

void AddPageScript(const std::string& name, const std::string& source) {
  Engine& e = engine();
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    e.pageScripts.emplace_back(name, source);
  }
  if (e.profileReady && e.profile) installPageScript(e.profile, name, source);
}

void SetRenderSideApplication(CefRefPtr<CefApp> application) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.renderSide = std::move(application);
}

CefRefPtr<CefRenderProcessHandler> RenderSideHandler() {
  Engine& e = engine();
  CefRefPtr<CefApp> application;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    application = e.renderSide;
  }
  return application ? application->GetRenderProcessHandler() : nullptr;
}

bool ReportsUncaughtErrors() {
  const std::string value =
      CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("uncaught-exception-stack-size").ToString();
  char* end = nullptr;
  const long size = std::strtol(value.c_str(), &end, 10);
  return !value.empty() && end && *end == '\0' && size > 0;
}

bool RunOnUiAfterPendingIo(std::function<void()> function) {
  return CefPostTask(TID_IO, CefCreateClosureTask([function = std::move(function)] {
    CefPostTask(TID_UI, CefCreateClosureTask(function));
  }));
}

void SetSubprocessMainForTesting(SubprocessMain main) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.subprocessMainForTesting = std::move(main);
}

}  // namespace cefstandin

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, CefSandboxInfo sandbox_info) {
  (void)args;
  (void)sandbox_info;
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  const std::string type = line->GetSwitchValue("type").ToString();
  if (type.empty()) return -1;
  if (application) application->OnBeforeCommandLineProcessing(type, line);

  cefstandin::SubprocessMain testMain;
  {
    std::lock_guard<std::mutex> lock(cefstandin::engine().mutex);
    testMain = cefstandin::engine().subprocessMainForTesting;
  }
  if (testMain) return testMain(application);

  const std::vector<std::string> argv = cefstandin::argvOf(*line);
  cefstandin::RestartWithChildSwitches(argv);
  return cefstandin::RunEngineProcessMain(argv);
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   CefSandboxInfo sandbox_info) {
  (void)args;
  (void)sandbox_info;
  cefstandin::Engine& e = cefstandin::engine();
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  if (e.initialized || !line->GetSwitchValue("type").empty()) return false;
  e.initialized = true;
  e.application = application;
  e.settings = settings;

  // The browser log's folder is made, so that the log lands where the settings say.
  const std::string logFile = settings.log_file.ToString();
  const size_t slash = logFile.rfind('/');
  if (slash != std::string::npos && slash > 0) platform::makeDirectories(logFile.substr(0, slash));
  cefstandin::SetLogSettings(logFile,
                             settings.log_severity == 0 ? LOGSEVERITY_INFO : settings.log_severity);

  // The proxy the user chose on the command line; the switches the application adds (its settings
  // files among them) never choose where the requests go.
  const std::string proxyServer = line->GetSwitchValue("proxy-server").ToString();
  const bool noProxy = line->HasSwitch("no-proxy-server");
  if (application) application->OnBeforeCommandLineProcessing(CefString(), line);

  // Children get the switches the application adds for them through the environment: the engine starts
  // them without asking, and the subprocess program appends them to its own command line.
  CefRefPtr<CefBrowserProcessHandler> handler = application ? application->GetBrowserProcessHandler() : nullptr;
  ::unsetenv(cefstandin::kChildSwitchesVariable);
  if (handler) {
    CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
    handler->OnBeforeChildProcessLaunch(child);
    const std::vector<std::string> childSwitches = cefstandin::EngineSwitchArguments(*child);
    if (!childSwitches.empty()) {
      cefstandin::setVariable(cefstandin::kChildSwitchesVariable, cefstandin::JoinEngineArguments(childSwitches));
    }
  }

  cefstandin::stageChromiumFlags(false);

  std::string subprocess = settings.browser_subprocess_path.ToString();
  if (subprocess.empty()) {
    CefString self;
    if (CefGetPath(PK_FILE_EXE, self)) subprocess = self.ToString();
  }
  cefstandin::setVariable("QTWEBENGINEPROCESS_PATH", subprocess);
  // Only folders the settings name: the engine's installed data are the default here.
  if (!settings.resources_dir_path.empty()) {
    cefstandin::setVariable("QTWEBENGINE_RESOURCES_PATH", settings.resources_dir_path.ToString());
  }
  if (!settings.locales_dir_path.empty()) {
    cefstandin::setVariable("QTWEBENGINE_LOCALES_PATH", settings.locales_dir_path.ToString());
  }

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The proxy starts beside the application object's making, after the last change of the environment
  // here; the profile's set-up takes it and stages its switches before the engine's context reads them.
  cefstandin::StartRequestLayer(proxyServer, noProxy);
  // Runs at once when the application object already exists.
  qAddPreRoutine(cefstandin::startRuntime);
  return true;
}

void CefShutdown() {
  cefstandin::Engine& e = cefstandin::engine();
  e.shutDown = true;
  cefstandin::stopRuntime();
  cefstandin::StopRequestLayer();
}
