/*
 * Holds the table of switch keys and the lookups over it. The table is built once and searched by
 * exact key text. A separate list names the library's own keys and answers IsLibrarySwitchKey.
 * LookupSwitch reads the view's store and then the process-wide store, without consulting the
 * table's source column.
 */
#include "switchkeys.h"

#include "switchstore.h"

#include <algorithm>

using namespace switches;

// A function-local static, built on the first call and never rebuilt, so the pointers
// FindSwitchKey hands out stay valid for the rest of the process.
const std::vector<SwitchKeyInfo>& SwitchKeyTable() {
  static const std::vector<SwitchKeyInfo> table = {
      {kJsObjectName, SwitchSource::ProcessWide, SwitchTest::Value, kDefaultJsObjectName, true},
      {kRenderMode, SwitchSource::ViewThenProcessWide, SwitchTest::Value, kDefaultRenderMode, true},
      {kConfigFile, SwitchSource::AtAppendSwitch, SwitchTest::Value, nullptr, true},
      {kPopup, SwitchSource::ViewOnly, SwitchTest::Presence, nullptr, true},
      {kBackgroundColor, SwitchSource::ViewThenProcessWide, SwitchTest::Value, nullptr, true},
      {kBackgroundTransparentEnabled, SwitchSource::ViewThenProcessWide, SwitchTest::Value, nullptr, true},
      {kOpacity, SwitchSource::ViewOnly, SwitchTest::Value, kDefaultOpacity, true},
      {kModal, SwitchSource::ViewOnly, SwitchTest::Presence, nullptr, true},
      {kShowWaitReady, SwitchSource::ViewThenProcessWide, SwitchTest::Presence, nullptr, true},
      {kQuitOnLastWindowClosed, SwitchSource::ProcessWide, SwitchTest::Presence, nullptr, true},
      {kResourceProvider, SwitchSource::ViewAndProcessWide, SwitchTest::Value, nullptr, true},
      {kFileResourcePath, SwitchSource::ViewThenProcessWide, SwitchTest::Value, nullptr, true},
      {kRequestFilter, SwitchSource::ViewAndProcessWide, SwitchTest::Value, nullptr, true},
      {kRequestRecordPath, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, true},
      {kHttpDnsParseType, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, true},
      {kBaiduHttpDnsId, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, true},
      {kBaiduHttpDnsSecretKey, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, true},
      {kSubprocessSwitch, SwitchSource::ProcessWide, SwitchTest::CommaList, nullptr, true},
      {kCustomSwitch, SwitchSource::ProcessWide, SwitchTest::CommaList, nullptr, true},
      {kProcessDpiAwareness, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, false},
      {kCachePath, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, false},
      {kLogFile, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, false},
      // Its default (browserhelper beside the program) and that of the resources folder depend on
      // where the program lies; the engine start-up works them out.
      {kBrowserSubprocessPath, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, false},
      {kResourceDirPath, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, false},
      {kLocalesDirPath, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, false},
      {kLocale, SwitchSource::ProcessWide, SwitchTest::Value, kDefaultLocale, false},
      {kMultiThreadedMessageLoop, SwitchSource::ProcessWide, SwitchTest::Presence, nullptr, false},
      // Presence for the engine settings and command line; the view's value picks the kind of browser.
      {kOffScreenRenderingEnabled, SwitchSource::ProcessWide, SwitchTest::Presence, nullptr, false},
      {kDeviceScaleFactor, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, false},
      {kOffScreenFrameRate, SwitchSource::ProcessWide, SwitchTest::Value, nullptr, false},
      {kMouseCursorChangeDisabled, SwitchSource::ViewThenProcessWide, SwitchTest::Presence, nullptr, false},
  };
  return table;
}

// A linear scan with an exact, case-sensitive comparison, so "Popup" or "--popup" gives null.
const SwitchKeyInfo* FindSwitchKey(const std::string& key) {
  for (const auto& info : SwitchKeyTable()) {
    if (key == info.key) return &info;
  }
  return nullptr;
}

// Holds the same nineteen keys, in the same order, that the table marks with libraryKey true.
// Nothing in the code ties the two together, so a new library key has to be added to both.
const std::vector<std::string> LIBRARY_SWITCH_KEYS = {
    kJsObjectName,          kRenderMode,       kConfigFile,        kPopup,
    kBackgroundColor,       kBackgroundTransparentEnabled,         kOpacity,
    kModal,                 kShowWaitReady,    kQuitOnLastWindowClosed,
    kResourceProvider,      kFileResourcePath, kRequestFilter,     kRequestRecordPath,
    kHttpDnsParseType,      kBaiduHttpDnsId,   kBaiduHttpDnsSecretKey,
    kSubprocessSwitch,      kCustomSwitch,
};

// Answers from this list, not from the table's libraryKey flag, with exact comparison.
bool IsLibrarySwitchKey(const std::string& key) {
  return std::find(LIBRARY_SWITCH_KEYS.begin(), LIBRARY_SWITCH_KEYS.end(), key) != LIBRARY_SWITCH_KEYS.end();
}

// Example: with render-mode set to "a" in the view store and "b" process-wide, value becomes "a";
// with only the process-wide entry, "b".
bool LookupSwitch(const SwitchStore* view, const SwitchStore* processWide, const std::string& key,
                  std::string* value) {
  // A view entry with an empty value still counts as held and hides the process-wide value.
  if (view && view->Find(key, value)) return true;
  // When neither store holds the key, value is left as the caller passed it.
  return processWide && processWide->Find(key, value);
}
