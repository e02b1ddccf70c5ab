/*
 * Builds the classroom's ordered list of browser switches, sets each one in the browser widget's
 * process-wide store, and finds the running program's folder. lessonHallSwitches mixes fixed flags
 * with three paths read from XGlobalData when it is called and a config file beside the program.
 * setLessonHallSwitches reads a registry value only to log it, then sets the pairs in list order.
 * programFolder reads /proc/self/exe, so it works before any application object exists.
 */
#include "cefswitches.h"

#include "logline.h"
#include "xglobaldata.h"

#include "platform/paths.h"
#include "platform/registry.h"

#include <browserwidget/browserwidget.h>

#include <QString>

#include <climits>
#include <unistd.h>

namespace {

// A JSON text passed unchanged as the resource-provider value; its selector names the JavaScript
// and CSS content types.
const char kResourceProvider[] =
    R"({"name":"commonJsAndCss","type":"Url","selecter":{"type":"FileType","key":"application/x-javascript|application/javascript|text/css",},"save":true,"md5":true,})";

}  // namespace

// An empty value means a flag with no value; two names keep their leading dashes as written.
// XGlobalData must already know its paths, and logsPath must end with a separator because the log
// name is appended directly.
std::vector<std::pair<std::string, std::string>> lessonHallSwitches(const std::string& folder) {
  return {
      {"process-dpi-awareness", "PROCESS_DPI_UNAWARE"},
      {"js-object-name", "QCefClient"},
      {"multi-threaded-message-loop", ""},
      {"transparent-painting-enabled", ""},
      {"enable-direct-write", ""},
      {"enable-media-stream", ""},
      {"enable-usermedia-screen-capture", ""},
      {"use-fake-ui-for-media-stream", ""},
      {"allow-file-access-from-files", ""},
      {"autoplay-policy", "no-user-gesture-required"},
      {"--no-sandbox", ""},
      {"--no-proxy-server", ""},
      {"disable-spell-checking", ""},
      {"disable-extensions", ""},
      {"disable-pdf-extension", ""},
      {"allow-file-access-from-files", ""},
      {"disable-web-security", ""},
      {"disable-d3d11", ""},
      {"disable-gpu-shader-disk-cache", ""},
      {"disable-js-error-page", ""},
      {"ppapi-flash-version", "18.0.0.209"},
      {"ppapi-flash-path", "pepflashplayer.dll"},
      {"resource-provider", kResourceProvider},
      {"file-resource-path", XGlobalData::fileResourcePath().toStdString()},
      {"cache-path", XGlobalData::cefCachePath().toStdString()},
      {"log-file", (XGlobalData::logsPath() + "LessonHall_cef.log").toStdString()},
      // The switch file beside the program, not in whatever folder the program was started from.
      {"config-file", platform::joinPath(folder, "xcef.conf")},
  };
}

void setLessonHallSwitches(const std::string& folder) {
  // The key is read only for the log line: with or without "debug", the same switches are set.
  auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
  if (key && key->contains("debug"))
    LUM_LOG_INFO("Main", "initCef", __LINE__) << "debug is set; the remote debugging port stays closed";
  // Set in list order, one call per pair, with names and values passed as they stand.
  for (const auto& [name, value] : lessonHallSwitches(folder)) {
    BrowserWidget::globalSetSwitch(QString::fromStdString(name), QString::fromStdString(value));
  }
}

std::string programFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length; the size
  // minus one leaves room in the buffer.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, static_cast<size_t>(length));
  const size_t slash = program.rfind('/');
  // "/opt/app/LessonHall" gives "/opt/app"; a program directly under "/" gives "/"; a failed
  // readlink or a path with no slash gives ".".
  return slash == std::string::npos ? "." : program.substr(0, slash == 0 ? 1 : slash);
}
