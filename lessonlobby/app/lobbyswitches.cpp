/*
 * Builds the launcher's browser switches as ordered key and value pairs, an empty value meaning a
 * switch without one, and writes the proxy setting onto a command line. A first fixed group comes
 * first, then the two GPU-off switches only when useGpu is false, then a group whose paths come
 * from the data and program folders.
 */
#include "lobbyswitches.h"

#include "comfunction.h"


namespace {

// One switch value holding a JSON text that selects JavaScript and CSS responses by MIME type.
const char kResourceProvider[] =
    R"({"name":"commonJsAndCss","type":"Url","selecter":{"type":"FileType","key":"application/x-javascript|application/javascript|text/css",},"save":true,"md5":true,})";

}  // namespace

std::vector<std::pair<QString, QString>> lessonLobbySwitches(const QString& programFolder, bool useGpu) {
  // The paths below join this folder and a name with no separator, so they rely on it ending in
  // one.
  const QString data = ComFunction::appDataDir();
  std::vector<std::pair<QString, QString>> switches = {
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
      {"disable-spell-checking", ""},
      {"disable-extensions", ""},
      {"disable-pdf-extension", ""},
      {"allow-file-access-from-files", ""},
  };
  if (!useGpu) {
    switches.push_back({"disable-gpu", ""});
    switches.push_back({"disable-gpu-compositing", ""});
  }
  const std::vector<std::pair<QString, QString>> rest = {
      {"disable-d3d11", ""},
      {"disable-gpu-shader-disk-cache", ""},
      {"disable-js-error-page", ""},
      {"uncaught-exception-stack-size", "1024"},
      {"autoplay-policy", "no-user-gesture-required"},
      {"ppapi-flash-version", "18.0.0.209"},
      {"ppapi-flash-path", "pepflashplayer.dll"},
      {"resource-provider", kResourceProvider},
      {"file-resource-path", data + "fileResource"},
      {"cache-path", data + "CefCache/LessonLobby"},
      {"log-file", data + "logs/" + "LessonLobby_cef.log"},
      // The switch file beside the program, not in whatever folder the program was started from.
      {"config-file", programFolder + "/xcef.conf"},
  };
  // Appended after the optional GPU pair, so that pair sits between the two fixed groups.
  switches.insert(switches.end(), rest.begin(), rest.end());
  return switches;
}

void applyLobbyProxy(const QString& proxy, CefRefPtr<CefCommandLine> line) {
  // An empty setting gives "no-proxy-server", which makes the engine connect directly rather than
  // use the system's proxy settings.
  if (proxy.isEmpty()) {
    line->AppendSwitch("no-proxy-server");
  } else {
    line->AppendSwitchWithValue("proxy-server", proxy.toStdString());
  }
}
