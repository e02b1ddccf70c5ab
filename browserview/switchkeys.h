#pragma once

#include <string>
#include <vector>

class SwitchStore;

// The switch keys the library reads: where each is looked up, how its value counts, its default and
// whether it may reach the engine's command line.
namespace switches {

inline constexpr char kJsObjectName[] = "js-object-name";
inline constexpr char kRenderMode[] = "render-mode";
inline constexpr char kConfigFile[] = "config-file";
inline constexpr char kPopup[] = "popup";
inline constexpr char kBackgroundColor[] = "background-color";
inline constexpr char kBackgroundTransparentEnabled[] = "background-transparent-enabled";
inline constexpr char kOpacity[] = "opacity";
inline constexpr char kModal[] = "modal";
inline constexpr char kShowWaitReady[] = "show-wait-ready";
inline constexpr char kQuitOnLastWindowClosed[] = "quit-on-lastwindow-closed";
inline constexpr char kResourceProvider[] = "resource-provider";
inline constexpr char kFileResourcePath[] = "file-resource-path";
inline constexpr char kRequestFilter[] = "request-filter";
inline constexpr char kRequestRecordPath[] = "request-record-path";
inline constexpr char kHttpDnsParseType[] = "http-dns-parse-type";
inline constexpr char kBaiduHttpDnsId[] = "baidu-http-dns-id";
inline constexpr char kBaiduHttpDnsSecretKey[] = "baidu-http-dns-secret-key";
inline constexpr char kSubprocessSwitch[] = "subprocess-switch";
inline constexpr char kCustomSwitch[] = "custom-switch";
inline constexpr char kProcessDpiAwareness[] = "process-dpi-awareness";
inline constexpr char kCachePath[] = "cache-path";
inline constexpr char kLogFile[] = "log-file";
inline constexpr char kBrowserSubprocessPath[] = "browser-subprocess-path";
inline constexpr char kResourceDirPath[] = "resource-dir-path";
inline constexpr char kLocalesDirPath[] = "locales-dir-path";
inline constexpr char kLocale[] = "locale";
inline constexpr char kMultiThreadedMessageLoop[] = "multi-threaded-message-loop";
inline constexpr char kOffScreenRenderingEnabled[] = "off-screen-rendering-enabled";
inline constexpr char kDeviceScaleFactor[] = "device-scale-factor";
inline constexpr char kOffScreenFrameRate[] = "off-screen-frame-rate";
inline constexpr char kMouseCursorChangeDisabled[] = "mouse-cursor-change-disabled";

// Defaults that are plain texts (other absent keys leave the engine's default or turn a feature off).
inline constexpr char kDefaultJsObjectName[] = "XCefClient";
inline constexpr char kDefaultRenderMode[] = "GDI";
inline constexpr char kDefaultOpacity[] = "1";
inline constexpr char kDefaultLocale[] = "zh-CN";

}  // namespace switches

// Which store a reader consults for a key.
enum class SwitchSource {
  ProcessWide,          // the process-wide store only
  ViewThenProcessWide,  // the view's store when it holds the key, else the process-wide one
  ViewOnly,             // the view's store only
  ViewAndProcessWide,   // both stores, each value used
  AtAppendSwitch,       // acted on when the switch is appended
};

// What of the switch counts.
enum class SwitchTest {
  Value,      // the value text
  Presence,   // only whether the key is held
  CommaList,  // the value as keys separated by ","
};

struct SwitchKeyInfo {
  const char* key;
  SwitchSource source;
  SwitchTest test;
  const char* fallback;  // the value used when the key is absent; null when absence has no value
  bool libraryKey;       // read by the library itself and kept off the engine's command line
};

// Every key the library reads, in a fixed order: the library's own keys first.
const std::vector<SwitchKeyInfo>& SwitchKeyTable();
// The table entry of a key; null for a key the library does not read.
const SwitchKeyInfo* FindSwitchKey(const std::string& key);

// The library's own keys, which never go to the engine's command line, in their fixed order.
extern const std::vector<std::string> LIBRARY_SWITCH_KEYS;
bool IsLibrarySwitchKey(const std::string& key);

// "view, then process-wide": the view's value when the view's store holds the key, else the process-wide
// value. False when neither holds it. Either store may be missing.
bool LookupSwitch(const SwitchStore* view, const SwitchStore* processWide, const std::string& key,
                  std::string* value);
