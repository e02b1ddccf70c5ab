/*
 * Holds one view's browser on the engine side. The constructor settles popup, modal, background
 * and opacity options from the view's and the process's switches, and BrowserWindow copies them.
 * The engine's life-span, load, display, dialog, download and message callbacks then arrive here.
 * Most of them become notifications posted to the view's notify window. The startup URL, current
 * URL and closing flag each sit under their own mutex. Window calls pass through browserWindow_
 * and do nothing once it is gone. OnBeforeClose and OnBrowserRefused unhook the handler from its
 * view context.
 */
#include "browser/client_handler.h"

#include "browser/browser_window.h"
#include "browser/host_notifier.h"
#include "browser/main_context.h"
#include "browser/notification_text.h"
#include "browsermessage.h"
#include "cef/json.h"
#include "cef/mime.h"
#include "platform/secretmask.h"
#include "resource/xresourcemanager.h"
#include "switchkeys.h"
#include "xcefsetting.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <sstream>

namespace client {

namespace {

constexpr char kCallMethodNotify[] = "ToBrowser#CallMethodNotify";
constexpr char kInvokeMethodNotify[] = "ToBrowser#InvokeMethodNotify";
constexpr char kUncaughtExceptionNotify[] = "ToBrowser#UncaughtExceptionNotify";

XCefSetting* process() { return XCefSetting::IniStance(); }

// The value of the first store that holds the key: the view's, else the process's.
bool viewThenProcess(const BrowserViewContext& view, const std::string& key, std::string* value) {
  if (view.HasSwitch(key)) {
    *value = view.GetSwitchValue(key);
    return true;
  }
  if (process()->HasSwitch(key)) {
    *value = process()->GetSwitchValue(key);
    return true;
  }
  return false;
}

// A missing browser or frame shows as 0, for example "browser[3]->frame[0]: ".
std::string frameLabel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  std::ostringstream label;
  label << "browser[" << (browser ? browser->GetIdentifier() : 0) << "]->frame["
        << (frame ? frame->GetIdentifier() : 0) << "]: ";
  return label.str();
}

// The engine's file dialogs of this library: open one, open several, save one.
QStringList runFileDialog(QWidget* owner, int mode, const QString& title, const QString& defaultPath,
                          const QStringList& filters, int* selectedFilter) {
  QFileDialog dialog(owner, title);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (mode == CefDialogHandler::FILE_DIALOG_SAVE) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode == CefDialogHandler::FILE_DIALOG_OPEN_MULTIPLE ? QFileDialog::ExistingFiles
                                                                          : QFileDialog::ExistingFile);
  }
  if (!defaultPath.isEmpty()) {
    // A path ending in a separator is a folder to open in. Otherwise, except when several files
    // are opened, the path is split at its last '/' or '\': "C:\data\a.txt" opens in "C:\data"
    // with "a.txt" preselected, and a bare "a.txt" (cut -1) only preselects the name.
    if (defaultPath.endsWith('/') || defaultPath.endsWith('\\')) {
      dialog.setDirectory(defaultPath);
    } else if (mode != CefDialogHandler::FILE_DIALOG_OPEN_MULTIPLE) {
      const int cut = std::max(defaultPath.lastIndexOf('/'), defaultPath.lastIndexOf('\\'));
      if (cut >= 0) dialog.setDirectory(defaultPath.left(cut));
      dialog.selectFile(defaultPath.mid(cut + 1));
    }
  }
  // Filters are set only when the requested index lies inside the list, so an index of -1 or an
  // empty list leaves the dialog unfiltered.
  if (*selectedFilter >= 0 && *selectedFilter < filters.size() && !filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(*selectedFilter));
  }
  dialog.setObjectName(QStringLiteral("browserview-file-dialog"));
  // A cancelled dialog gives an empty list, which the caller turns into a cancel.
  if (dialog.exec() != QDialog::Accepted) return {};
  // The filter the user ended on is written back; if it is not in the list, the caller's index
  // stays.
  const int chosenFilter = filters.indexOf(dialog.selectedNameFilter());
  if (chosenFilter >= 0) *selectedFilter = chosenFilter;
  return dialog.selectedFiles();
}

// The description of a whole-type filter such as "image/*"; empty for any other type.
std::string MimeWildcardLabel(const std::string& filter) {
  if (filter == "audio/*") return "Audio Files";
  if (filter == "image/*") return "Image Files";
  if (filter == "text/*") return "Text Files";
  if (filter == "video/*") return "Video Files";
  return std::string();
}

// The name filters of the engine's accept filters: "description|.a;.b", ".ext" or a MIME type.
QStringList buildFilterList(const std::vector<CefString>& acceptFilters) {
  QStringList entries;
  for (const auto& filterText : acceptFilters) {
    const std::string filter = filterText.ToString();
    if (filter.empty()) continue;
    std::string description;
    std::vector<std::string> extensions;
    // Traced: "Images|.png;.jpg;x" gives "Images (*.png;*.jpg)" because pieces without a leading
    // dot are dropped, ".txt" gives "*.txt", and a MIME type uses whatever extensions the engine
    // knows for it, with a label only for the four whole-type wildcards.
    const auto bar = filter.find('|');
    if (bar != std::string::npos) {
      description = filter.substr(0, bar);
      for (const auto& piece : SplitString(filter.substr(bar + 1), ';', true)) {
        if (!piece.empty() && piece[0] == '.') extensions.push_back(piece);
      }
    } else if (filter[0] == '.') {
      extensions.push_back(filter);
    } else {
      description = MimeWildcardLabel(filter);
      std::vector<CefString> known;
      CefGetExtensionsForMimeType(filter, known);
      for (const auto& extension : known) extensions.push_back("." + extension.ToString());
    }
    // A filter that yields no extension is left out of the list entirely.
    if (extensions.empty()) continue;
    std::string pattern;
    for (const auto& extension : extensions) pattern += (pattern.empty() ? "*" : ";*") + extension;
    std::string label = description.empty() ? pattern : description + " (" + pattern + ")";
    entries << QString::fromStdString(label);
  }
  // "All Files (*)" comes last, and only when at least one filter survived.
  if (!entries.isEmpty()) entries << QStringLiteral("All Files (*)");
  return entries;
}

// White space around a colour's numbers: what "\s" is in the C locale.
bool isColourBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One number of "rgb(r, g, b)" from `at` on: blanks, one to three digits worth at most 255 (a leading 0 or
// 1 allowed, as in "099"), blanks, then the character that ends the part; `at` is left after that one.
bool readColourPart(const std::string& text, size_t& at, char end, int& value) {
  while (at < text.size() && isColourBlank(text[at])) ++at;
  // At most three digits are read, so "1000" stops after "100" and then fails because '0' is not
  // the ending character; "256" fails on value > 255.
  size_t digits = 0;
  value = 0;
  for (; at < text.size() && digits < 3 && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    value = value * 10 + (text[at] - '0');
  }
  if (digits == 0 || value > 255) return false;
  while (at < text.size() && isColourBlank(text[at])) ++at;
  if (at == text.size() || text[at] != end) return false;
  ++at;
  return true;
}

}  // namespace

// With dropEmpty false, empty parts are kept: "a;;b" gives "a", "", "b". An empty text gives no
// parts in either mode.
std::vector<std::string> SplitString(const std::string& text, char separator, bool dropEmpty) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::string::size_type start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!(dropEmpty && part.empty())) parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

int32_t ParseBackgroundColor(const std::string& text) {
  // Read in one pass: settings files are outside text, and a value may be long.
  int rgb[3] = {0, 0, 0};
  // Reading starts after "rgb(", whose letters may be either case; size > 4 requires at least one
  // character after the '('.
  size_t at = 4;
  bool valid = text.size() > at && (text[0] == 'r' || text[0] == 'R') && (text[1] == 'g' || text[1] == 'G') &&
               (text[2] == 'b' || text[2] == 'B') && text[3] == '(';
  for (int i = 0; valid && i < 3; ++i) valid = readColourPart(text, at, i < 2 ? ',' : ')', rgb[i]);
  // Text after the closing ')' also fails. "rgb(255, 0, 10)" gives 0xFFFF000A, with full alpha in
  // the top byte; any failure gives -1, the same value as the field's default.
  if (!valid || at != text.size()) {
    LOG(INFO) << "background-color(" << text << ") is not supported.";
    return -1;
  }
  return static_cast<int32_t>(0xFF000000u | (static_cast<uint32_t>(rgb[0]) << 16) |
                              (static_cast<uint32_t>(rgb[1]) << 8) | static_cast<uint32_t>(rgb[2]));
}

ClientHandler::ClientHandler(scoped_refptr<BrowserViewContext> context) : viewContext_(std::move(context)) {
  BrowserViewState& state = viewContext_->State();
  // The view's state is read once. The URL fills both the startup and the current URL so that
  // OnAfterCreated loads again only if SetUrl changed it in the meantime.
  notifyWindow_ = state.notify;
  parentWindow_ = state.parent;
  {
    std::lock_guard<std::mutex> lock(startupUrlLock_);
    startupUrl_ = state.url;
  }
  {
    std::lock_guard<std::mutex> lock(currentUrlLock_);
    currentUrl_ = state.url;
  }
  const BrowserViewContext& view = *viewContext_;
  popup_ = view.HasSwitch(switches::kPopup);
  modal_ = view.HasSwitch(switches::kModal);
  std::string value;
  // A colour that does not parse stores -1.
  if (viewThenProcess(view, switches::kBackgroundColor, &value)) backgroundColor_ = ParseBackgroundColor(value);
  if (viewThenProcess(view, switches::kBackgroundTransparentEnabled, &value)) {
    // Only a bare flag or the exact value "true" turns transparency on; "false" or any other text
    // leaves it off.
    if (value.empty() || value == "true") backgroundTransparent_ = true;
  }
  if (view.HasSwitch(switches::kOpacity)) {
    float opacity = 1.0f;
    std::istringstream in(view.GetSwitchValue(switches::kOpacity));
    // The stream stops at the first non-numeric character, so "0.5x" still gives 0.5.
    if (in >> opacity) opacity_ = opacity;  // no number: opaque
  }
  InitResourceManager();
}

ClientHandler::~ClientHandler() = default;

bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                             CefRefPtr<CefProcessMessage> message) {
  if (!message) return false;
  const std::string name = message->GetName().ToString();
  // Any other message name returns false, telling the engine the message was not handled here.
  if (name == kCallMethodNotify) return DecodeCallMethod(browser, message, false);
  if (name == kInvokeMethodNotify) return DecodeCallMethod(browser, message, true);
  if (name == kUncaughtExceptionNotify) return DecodeUncaughtException(browser, message);
  return false;
}

bool ClientHandler::DecodeCallMethod(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message,
                                     bool invoke) {
  // Only messages from this handler's own browser are accepted; before OnAfterCreated sets
  // browser_, every one is rejected.
  if (!browser_ || !browser || browser->GetIdentifier() != browser_->GetIdentifier()) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!args || args->GetSize() < 2) return false;
  // Argument layout: index 1 is the word "callMethod" or "invokeMethod", 2 the method name, 3 an
  // optional JSON object as text, and 4 an optional callback name for calls. Index 0 is not read
  // here.
  if (args->GetType(1) != VTYPE_STRING || args->GetString(1).ToString() != (invoke ? "invokeMethod" : "callMethod")) {
    return false;
  }
  if (args->GetType(2) != VTYPE_STRING) return false;
  const std::string method = args->GetString(2).ToString();
  CefRefPtr<CefDictionaryValue> parsedArguments;
  // Text at index 3 that is not a JSON object leaves parsedArguments null; a call then goes out
  // without arguments.
  if (args->GetType(3) == VTYPE_STRING) {
    CefRefPtr<CefValue> parsed = CefParseJSON(args->GetString(3), JSON_PARSER_RFC);
    if (parsed && parsed->GetType() == VTYPE_DICTIONARY) parsedArguments = parsed->GetDictionary();
  }
  std::string text;
  if (!invoke) {
    std::optional<std::string> callback;
    if (args->GetType(4) == VTYPE_STRING) callback = args->GetString(4).ToString();
    text = browserview::CallMethodNotifyText(method, parsedArguments, callback);
    browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_CALL_METHOD, text);
    return true;
  }
  CefRefPtr<CefValue> arguments = CefValue::Create();
  if (parsedArguments) {
    arguments->SetDictionary(parsedArguments);
  } else {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    for (size_t i = 3; i < args->GetSize(); ++i) list->SetValue(i - 3, args->GetValue(i)->Copy());
    arguments->SetList(list);
  }
  text = browserview::InvokeMethodNotifyText(method, arguments);
  browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_INVOKE_METHOD, text);
  return true;
}

bool ClientHandler::DecodeUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!browser || !args || args->GetSize() < 2) return false;
  // Entries that are missing or of another type read as 0 or "", so only the frame id has to
  // resolve.
  auto intAt = [&](size_t index) { return args->GetType(index) == VTYPE_INT ? args->GetInt(index) : 0; };
  auto stringAt = [&](size_t index) {
    return args->GetType(index) == VTYPE_STRING ? args->GetString(index).ToString() : std::string();
  };
  const int frameId = intAt(0);
  CefRefPtr<CefFrame> frame = browser->GetFrame(static_cast<int64>(frameId));
  // An id that names no frame of this browser ends the report without any notification.
  if (!frame) return false;
  browserview::JsExceptionReport report;
  report.errMsg = stringAt(1);
  report.jsUrl = stringAt(2);
  report.line = intAt(3);
  report.startColumn = intAt(4);
  report.endColumn = intAt(5);
  report.startPos = intAt(6);
  report.endPos = intAt(7);
  report.frameUrl = frame->GetURL().ToString();
  // The local file that served the script, when a provider did.
  {
    // This request is built only so that the resource manager can say which local file served the
    // script's URL.
    CefRefPtr<CefRequest> scriptRequest = CefRequest::Create();
    scriptRequest->SetURL(report.jsUrl);
    report.jsLocalPath = resourceManager_->GetLocalSourcePath(new XRequestWrapper(scriptRequest, browser, frame));
  }
  const std::string text = browserview::JsExceptionNotifyText(report);
  LOG(INFO) << "browser[" << browser->GetIdentifier() << "]->frame[" << frameId << "]: [[js-error]]" << text;
  browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_JS_EXCEPTION, text);
  return true;
}

void ClientHandler::SetOwnerWindow(QWidget* owner) {
  QWidget* window = GetWindowHandle();
  if (!window) return;
  // A top-level browser window is kept above its owner; a child window keeps its parent.
  if (window->isWindow() && owner) {
    const bool shown = window->isVisible();
    window->setParent(owner, window->windowFlags());
    if (shown) window->show();
  }
}

void ClientHandler::CloseBrowser() {
  {
    // The flag is set before closing so that, if the browser does not exist yet, OnAfterCreated
    // sees it and closes the new browser at once.
    std::lock_guard<std::mutex> lock(closingLock_);
    closing_ = true;
  }
  // A forced close does not wait for the page's unload handlers.
  if (browser_) browser_->GetHost()->CloseBrowser(true);
  LOG(INFO) << "browser[" << (browser_ ? browser_->GetIdentifier() : 0) << "]: \"close browser\"("
            << platform::maskSecretsInText(GetUrl()) << ")";
}

QWidget* ClientHandler::GetWindowHandle() { return browserWindow_ ? browserWindow_->GetWindowHandle() : nullptr; }

void ClientHandler::Show() {
  if (browserWindow_) browserWindow_->Show();
}
void ClientHandler::Hide() {
  if (browserWindow_) browserWindow_->Hide();
}
void ClientHandler::SetPosition(int x, int y) {
  if (browserWindow_) browserWindow_->SetPosition(x, y);
}
void ClientHandler::SetSize(int width, int height) {
  if (browserWindow_) browserWindow_->SetSize(width, height);
}
void ClientHandler::SetEnabled(bool enabled) {
  if (browserWindow_) browserWindow_->SetEnabled(enabled);
}
void ClientHandler::SetFocus(bool focus) {
  if (browserWindow_) browserWindow_->SetFocus(focus);
}
void ClientHandler::SendWindowEvent(const XCefEvent& event) {
  if (browserWindow_) browserWindow_->OnWindowEvent(event);
}

bool ClientHandler::SendProcessMessage(CefRefPtr<CefProcessMessage> message) {
  // An unnamed message, or one sent before a browser exists, is not sent and returns false.
  if (!message || message->GetName().empty() || !browser_) return false;
  return browser_->SendProcessMessage(PID_RENDERER, message);
}

void ClientHandler::OnBrowserWindowCreated() { viewContext_->OnBrowserWindowCreated(); }
void ClientHandler::OnBrowserWindowDestroyed() { viewContext_->Detach(); }

CefRefPtr<CefBrowser> ClientHandler::GetBrowser() const { return browser_; }

void ClientHandler::SetUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(currentUrlLock_);
  currentUrl_ = url;
}

std::string ClientHandler::GetUrl() const {
  std::lock_guard<std::mutex> lock(currentUrlLock_);
  return currentUrl_;
}

std::string ClientHandler::GetStartupUrl() const {
  std::lock_guard<std::mutex> lock(startupUrlLock_);
  return startupUrl_;
}

bool ClientHandler::IsClosing() const {
  std::lock_guard<std::mutex> lock(closingLock_);
  return closing_;
}

CefBrowserSettings ClientHandler::BrowserSettingsFromSwitches() {
  CefBrowserSettings settings;
  if (process()->HasSwitch(switches::kOffScreenFrameRate)) {
    int rate = 0;
    std::istringstream in(process()->GetSwitchValue(switches::kOffScreenFrameRate));
    // A value that is not a number leaves the engine's default frame rate.
    if (in >> rate) settings.windowless_frame_rate = rate;
  }
  return settings;
}

// ---- life span

bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, const CefString&) {
  // Returning true cancels every popup, so no new browser or window is made.
  return true;
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  // The first browser is kept; a later call does not replace it.
  if (!browser_) browser_ = browser;
  const bool cursorFixed = viewContext_->HasSwitch(switches::kMouseCursorChangeDisabled) ||
                           process()->HasSwitch(switches::kMouseCursorChangeDisabled);
  browser->GetHost()->SetMouseCursorChangeDisabled(cursorFixed);
  // CloseBrowser called before creation found no browser_, so the close is carried out here
  // instead.
  if (IsClosing()) {
    if (browser_) browser_->GetHost()->CloseBrowser(true);
    return;
  }
  const std::string startup = GetStartupUrl();
  const std::string current = GetUrl();
  // A URL set while the browser was being created is loaded now, after any load already running is
  // stopped.
  if (startup != current && browser_) {
    if (browser_->IsLoading()) browser_->StopLoad();
    browser_->GetMainFrame()->LoadURL(current);
  }
  // The window is shown at once unless the view has set visibility itself or show-wait-ready is
  // set in either store; in those cases OnLoadEnd or OnLoadError shows it when the view has not
  // set visibility.
  if (!viewContext_->State().visibilitySet && !viewContext_->HasSwitch(switches::kShowWaitReady) &&
      !process()->HasSwitch(switches::kShowWaitReady)) {
    Show();
  }
  LOG(INFO) << "browser[" << browser->GetIdentifier() << "]: \"Created\"(" << current << ")";
  browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_CREATED);
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  LOG(INFO) << "browser[" << browser->GetIdentifier() << "]: \"DoClose\"(" << platform::maskSecretsInText(GetUrl())
            << ")";
  // Returning false lets the engine go on closing its native window.
  return false;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  // Posted before notifyWindow_ is cleared, so this is the last notification that reaches the
  // view.
  browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_BEFORE_CLOSE);
  if (browser_ && browser_->GetIdentifier() == browser->GetIdentifier()) {
    notifyWindow_ = 0;
    browser_ = nullptr;
    // SetHandler(nullptr) may drop the view's reference; the local keep holds this object until
    // the method returns, and browserWindow_ is released last.
    CefRefPtr<ClientHandler> keep(this);
    if (viewContext_->Handler().get() == this) viewContext_->SetHandler(nullptr);
    browserWindow_ = nullptr;
  }
}

void ClientHandler::OnBrowserRefused() {
  LOG(WARNING) << "no browser: the engine does not run";
  CefRefPtr<ClientHandler> keep(this);
  // The window is told of a close with a null browser, since none was ever made.
  if (browserWindow_) browserWindow_->OnBeforeClose(nullptr);
  if (viewContext_->Handler().get() == this) viewContext_->SetHandler(nullptr);
  browserWindow_ = nullptr;
}

// ---- load

void ClientHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  LOG(INFO) << frameLabel(browser, frame) << "\"LoadStart\"";
  if (frame->IsMain()) browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_LOAD_START);
}

void ClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int) {
  LOG(INFO) << frameLabel(browser, frame) << "\"LoadEnd\"";
  if (!frame->IsMain()) return;
  if (!viewContext_->State().visibilitySet) Show();
  if (QWidget* window = GetWindowHandle()) window->update();
  browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_LOAD_END);
}

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                                const CefString& errorText, const CefString& failedUrl) {
  // Aborted loads are never reported.
  if (errorCode == ERR_ABORTED) return;
  // An unknown-scheme error is ignored when the frame's URL begins with "dizovir:".
  if (errorCode == ERR_UNKNOWN_URL_SCHEME && frame->GetURL().ToString().rfind("dizovir:", 0) == 0) return;
  if (frame->IsMain()) {
    const std::string text =
        browserview::LoadErrorNotifyText(errorCode, errorText.ToString(), failedUrl.ToString());
    browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_LOAD_ERROR, text);
    LOG(INFO) << frameLabel(browser, frame) << "LoadError , errCode:" << static_cast<int>(errorCode)
              << ", errMsg:" << errorText.ToString() << ", failedUrl:" << failedUrl.ToString();
  } else {
    // A failed sub-frame is replaced with the library's local error page; only the main frame's
    // error is posted to the view.
    frame->LoadURL("http://browserview-local/local_loadError.html");
  }
  // As in OnLoadEnd, a window whose visibility the view has not set is shown even on an error.
  if (!viewContext_->State().visibilitySet) Show();
}

// ---- display

void ClientHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) {
  // One saved rectangle for the whole process: the window that entered last is the one put back.
  static QRect savedWindowRect;
  static bool savedMaximized = false;
  auto* window = static_cast<QWidget*>(browser->GetHost()->GetWindowHandle());
  QWidget* top = window ? window->window() : nullptr;
  if (!top) return;
  if (fullscreen) {
    savedWindowRect = top->geometry();
    savedMaximized = top->isMaximized();
    // Kept above the others and covering the whole screen, without the window manager's frame.
    top->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    top->showFullScreen();
    // The engine's window is stretched to the full screen size when it sits inside another
    // top-level window.
    const QSize size = top->screen() ? top->screen()->geometry().size() : top->size();
    if (window != top) window->setGeometry(0, 0, size.width(), size.height());
    return;
  }
  // Leaving full screen with no rectangle ever saved does nothing.
  if (savedWindowRect.width() <= 0 || savedWindowRect.height() <= 0) return;
  top->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  if (savedMaximized) {
    top->showMaximized();
  } else {
    top->showNormal();
    top->setGeometry(savedWindowRect);
  }
  // The engine's view fills its browser window again, whatever size that window has in its host.
  if (window != top && window->parentWidget()) window->setGeometry(window->parentWidget()->rect());
}

bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t, const CefString& message,
                                     const CefString& source, int line) {
  // Console lines go to the log with "CONSOLE" as the source and the script's line number;
  // returning true keeps the engine from printing them itself.
  if (LOG_IS_ON(INFO)) {
    cefstandin::LogMessage record("CONSOLE", line, LOGSEVERITY_INFO);
    record.stream() << "browser[" << browser->GetIdentifier() << "]: \"" << message.ToString()
                    << "\", source: " << source.ToString() << "\n";
  }
  return true;
}

// ---- file dialog

bool ClientHandler::OnFileDialog(CefRefPtr<CefBrowser> browser, int mode, const CefString& title,
                                 const CefString& defaultFilePath, const std::vector<CefString>& acceptFilters,
                                 int selectedAcceptFilter, CefRefPtr<CefFileDialogCallback> callback) {
  // Flag bits above the type mask are dropped; any other kind, such as a folder picker, returns
  // false and leaves the dialog to the engine.
  const int kind = mode & FILE_DIALOG_TYPE_MASK;
  if (kind != FILE_DIALOG_OPEN && kind != FILE_DIALOG_OPEN_MULTIPLE && kind != FILE_DIALOG_SAVE) return false;
  auto* owner = static_cast<QWidget*>(browser->GetHost()->GetWindowHandle());
  const QStringList filters = buildFilterList(acceptFilters);
  int selected = selectedAcceptFilter;
  // An index past the end of the list means no filter, and runFileDialog then gets an empty list.
  if (selected >= static_cast<int>(acceptFilters.size())) selected = -1;  // no filter at all
  const QStringList paths =
      runFileDialog(owner, kind, QString::fromStdString(title.ToString()),
                    QString::fromStdString(defaultFilePath.ToString()), selected < 0 ? QStringList() : filters,
                    &selected);
  if (paths.isEmpty()) {
    callback->Cancel();
    return true;
  }
  std::vector<CefString> chosen;
  std::vector<std::string> texts;
  for (const QString& path : paths) {
    chosen.emplace_back(path.toStdString());
    texts.push_back(path.toStdString());
  }
  // The engine gets the chosen filter's index, or 0 when there was none.
  callback->Continue(selected < 0 ? 0 : selected, chosen);
  browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_FILE_DIALOG,
                                       browserview::FileDialogNotifyText(kind == FILE_DIALOG_SAVE ? "save" : "open",
                                                                         texts));
  return true;
}

// ---- downloads, drag, context menu

void ClientHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString& suggestedName,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  BrowserProcessContext* context = BrowserProcessContext::Current();
  // With no process context the path is empty; show_dialog true lets the user choose or change the
  // location in every case.
  const std::string path = context ? context->DownloadPath(suggestedName.ToString()) : std::string();
  callback->Continue(path, true);
}

void ClientHandler::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                      CefRefPtr<CefDownloadItemCallback>) {
  // Only running, uncancelled downloads that already have a target path are reported.
  if (!item->IsInProgress() || item->IsCanceled() || item->GetFullPath().empty()) return;
  browserview::PostBrowserNotification(
      notifyWindow_, WM_BROWSER_DOWNLOAD_PROGRESS,
      browserview::DownloadProgressNotifyText(item->GetOriginalUrl().ToString(),
                                              static_cast<double>(item->GetReceivedBytes()),
                                              static_cast<double>(item->GetTotalBytes())));
}

bool ClientHandler::OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>, int mask) {
  // In the engine, true cancels the drag, so only drags that offer a link operation are refused.
  return (mask & DRAG_OPERATION_LINK) != 0;
}

bool ClientHandler::RunContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRunContextMenuCallback>) {
  // Returning true keeps the engine from showing its own menu, and no menu is run here.
  return true;
}

}  // namespace client
