#pragma once

#include "browser/main_context.h"
#include "cef/app.h"
#include "cookie_visitor.h"
#include "switchstore.h"

// What XCefSetting keeps, shared by the objects assigned from one another.
struct XCefSettingData {
  scoped_refptr<BrowserProcessContext> context;  // none until the browser branch of InitializeContex
  CefRefPtr<CefApp> application;                 // the process application InitializeContex chose
  CefMainArgs mainArgs;
  scoped_refptr<SwitchStore> switches = new SwitchStore();
  scoped_refptr<ActionStore> actions = new ActionStore();
  CefRefPtr<CookieVisitor> cookieVisitor = new CookieVisitor();
};
