#pragma once

#include "cef/app.h"

namespace client {

// The base of the three process applications. Every operation keeps the engine's default.
class ClientApp : public CefApp {
 public:
  /* CefApp */
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override {}
  void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) override {}
  CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() override { return nullptr; }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return nullptr; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return nullptr; }

 protected:
  ClientApp() = default;
};

// Any child process other than a renderer (zygote, GPU, utility, plug-in).
class ClientAppOther : public ClientApp {
 public:
  ClientAppOther() = default;

 private:
  IMPLEMENT_REFCOUNTING(ClientAppOther);
};

}  // namespace client
