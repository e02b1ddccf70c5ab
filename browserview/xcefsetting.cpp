#include "xcefsetting.h"

#include "cef/logging.h"
#include "cef/url.h"
#include "platform/secretmask.h"
#include "strutil.h"
#include "switchkeys.h"
#include "switchstore.h"
#include "xcefsetting_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>


namespace {

// The settings files being read on this thread, outermost first, so that a file that includes itself,
// directly or through others, is read once instead of without end.
using FileIdentity = std::pair<dev_t, ino_t>;
thread_local std::vector<FileIdentity> filesBeingRead;

// The whole content of a regular file, or false when there is none to read.
bool readSettingsFile(const std::string& path, std::string& content, FileIdentity& identity) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    identity = {info.st_dev, info.st_ino};
    char buffer[8192];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
    ok = n == 0;
  }
  ::close(fd);
  return ok;
}

// Only blanks (0x20) are trimmed; tabs and other white space stay part of the text.
std::string trimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

XCefSetting* XCefSetting::IniStance() {
  struct Instance : XCefSetting {};
  static XCefSetting* instance = new Instance();
  return instance;
}

XCefSetting::XCefSetting() : d(std::make_shared<XCefSettingData>()) {}

XCefSetting::~XCefSetting() = default;

XCefSetting& XCefSetting::operator=(const XCefSetting& other) {
  d = other.d;
  return *this;
}

void XCefSetting::AppendSwitch(const std::string& key, const std::string& value) {
  d->switches->Set(key, value);
  if (key == switches::kConfigFile) InitFromFile(value);
}

void XCefSetting::AppendSwitch(const std::wstring& key, const std::wstring& value) {
  AppendSwitch(browserview::wideToUtf8(key), browserview::wideToUtf8(value));
}

bool XCefSetting::HasSwitch(const std::string& key) const { return d->switches->Has(key); }

std::string XCefSetting::GetSwitchValue(const std::string& key) const { return d->switches->Get(key); }

std::map<std::string, std::string> XCefSetting::GetParams() { return d->switches->Copy(); }

void XCefSetting::AddAction(const std::string& name, const std::function<void(const std::string&)>& action) {
  d->actions->Add(name, action);
}

bool XCefSetting::HasAction(const std::string& name) { return d->actions->Has(name); }

std::function<void(const std::string&)> XCefSetting::GetAction(std::string name) { return d->actions->Get(name); }

void XCefSetting::RemoveAction(const std::string& name) { d->actions->Remove(name); }

scoped_refptr<SwitchStore> XCefSetting::Switches() const { return d->switches; }

scoped_refptr<ActionStore> XCefSetting::Actions() const { return d->actions; }

void XCefSetting::InitFromFile(const std::string& path) {
  std::string content;
  FileIdentity identity;
  if (!readSettingsFile(path, content, identity)) return;
  if (std::find(filesBeingRead.begin(), filesBeingRead.end(), identity) != filesBeingRead.end()) return;
  filesBeingRead.push_back(identity);
  struct Leave {
    ~Leave() { filesBeingRead.pop_back(); }
  } leave;

  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    bool lineFeed = end != std::string::npos;
    if (!lineFeed) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    // CR LF line ends read as LF, as the settings files come from Windows editors too.
    if (lineFeed && !line.empty() && line.back() == '\r') line.pop_back();

    line = trimSpaces(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      // A bare key is a flag; it goes straight into the store, so a bare "config-file" reads nothing.
      d->switches->Set(line, std::string());
      continue;
    }
    std::string key = trimSpaces(line.substr(0, equals));
    if (key.empty()) continue;
    AppendSwitch(key, trimSpaces(line.substr(equals + 1)));
  }
}

void XCefSetting::SetCookie(const std::string& url, const std::string& name, const std::string& value) {
  if (url.empty()) {
    LOG(INFO) << "SetCookie for empty url.";
    return;
  }
  CefURLParts parts;
  if (!CefParseURL(url, parts)) {
    LOG(INFO) << "SetCookie CefParseURL failed." << platform::maskSecretsInText(url);
    return;
  }
  const std::string cookieUrl = parts.scheme.ToString() + "://" + parts.host.ToString();
  CefCookie cookie;
  cookie.name = name;
  cookie.value = value;
  cookie.domain = parts.host;
  d->cookieVisitor->SetCookie(cookieUrl, cookie, nullptr);
}

void XCefSetting::GetCookie(const std::string& url, platform::MessageWindow window) {
  d->cookieVisitor->GetCookie(url, window);
}
