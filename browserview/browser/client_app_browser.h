#pragma once

#include "browser/client_app.h"

#include <string>
#include <vector>

class SwitchStore;

namespace client {

// The browser process's application: where the process-wide switches become engine switches, for the
// browser process itself and for every child, and where the render side learns the page object's name.
class ClientAppBrowser : public ClientApp, public CefBrowserProcessHandler {
 public:
  ClientAppBrowser() = default;

  /* CefApp */
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() override { return nullptr; }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return nullptr; }

  /* CefBrowserProcessHandler */
  void OnContextInitialized() override {}
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  CefRefPtr<CefPrintHandler> GetPrintHandler() override { return nullptr; }
  void OnScheduleMessagePumpWork(int64_t delay_ms) override {}

  // The keys of a "," list; empty pieces dropped, pieces not trimmed.
  static std::vector<std::string> SplitList(const std::string& text);
  // Every stored switch except the library's own keys and those "custom-switch" lists, in key order.
  static void AppendStoredSwitches(CefRefPtr<CefCommandLine> command_line, const SwitchStore& store);
  // The one switch, when the store holds it.
  static void AppendStoredSwitch(CefRefPtr<CefCommandLine> command_line, const SwitchStore& store,
                                 const std::string& key);

 private:
  IMPLEMENT_REFCOUNTING(ClientAppBrowser);
};

}  // namespace client
