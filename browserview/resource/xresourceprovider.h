#pragma once

#include "cef/refcount.h"
#include "cef/resource_manager.h"
#include "cef/stream.h"
#include "cef/values.h"
#include "resource/xrequestselecter.h"
#include "resource/xrequestwrapper.h"

#include <string>

class XResourceManager;

// Answers requests from the local cache: computes a local path from the URL or a header, serves the file
// there, or has the network response saved under it. The "Binary" kind serves from a resource module.
class XResourceProviderHandler {
 public:
  XResourceProviderHandler() = default;
  virtual ~XResourceProviderHandler();
  XResourceProviderHandler(const XResourceProviderHandler&) = delete;
  XResourceProviderHandler& operator=(const XResourceProviderHandler&) = delete;

  virtual void Init(CefRefPtr<CefDictionaryValue> rule);
  // A valid selecter when there is one; what else the kind needs.
  virtual bool IsValid();
  // The selecter's answer; true without a selecter.
  virtual bool Match(scoped_refptr<XRequestWrapper> wrapper);
  // The local file of the request exists.
  virtual bool HasResource(scoped_refptr<XRequestWrapper> wrapper);
  // The local path plus ".tmp" when the rule saves; else empty. Each saving request writes its own copy
  // beside it, this path followed by "." and six letters or digits.
  virtual std::string GetSavePath(scoped_refptr<XRequestWrapper> wrapper);
  // The local path of a request the provider matches; empty when none can be made.
  virtual std::string GetResourcePath(scoped_refptr<XRequestWrapper> wrapper);
  // A reader of the file (its times set to now, marking it recently used), or none.
  virtual CefRefPtr<CefStreamReader> GetResourceData(const std::string& path);
  // The request's whole copy (beside the local file) replaces the local file; a copy that cannot take its
  // place is deleted.
  virtual void CommitSave(scoped_refptr<XRequestWrapper> wrapper, const std::string& copy);

  CefRefPtr<CefValue> GetConfigValue(const std::string& key);

 protected:
  bool ConfigBool(const char* key);
  std::string ConfigString(const char* key);
  std::string RequestUrl(const scoped_refptr<XRequestWrapper>& wrapper);
  // The folder, normalised, followed by the name; empty for an empty folder or a name that would leave it.
  std::string InFolder(const std::string& name);
  bool HasStringPath();

  std::string name;
  CefRefPtr<CefDictionaryValue> config;
  scoped_refptr<XRequestSelecter> selecter;
};

// The URL's file name (or its MD5 with "md5").
class XFileResourceProviderHandler : public XResourceProviderHandler {
 public:
  bool IsValid() override;
  std::string GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) override;
};

// The MD5 of the URL's cache name (by "mode"), "_" and the URL's file name unless "md5".
class XUrlResourceProviderHandler : public XResourceProviderHandler {
 public:
  bool IsValid() override;
  std::string GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) override;
};

// The value of the request header "key" (or its MD5 with "md5").
class XHeaderResourceProviderHandler : public XResourceProviderHandler {
 public:
  bool IsValid() override;
  std::string GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) override;
};

// Resources of a module beside the program, by the URL's file name, through its exports "HasResource"
// and "GetResourceData". Nothing is saved.
class XBinaryResourceProviderHandler : public XResourceProviderHandler {
 public:
  void Init(CefRefPtr<CefDictionaryValue> rule) override;
  bool IsValid() override;
  bool HasResource(scoped_refptr<XRequestWrapper> wrapper) override;
  std::string GetSavePath(scoped_refptr<XRequestWrapper> wrapper) override;
  std::string GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) override;
  CefRefPtr<CefStreamReader> GetResourceData(const std::string& path) override;
  void CommitSave(scoped_refptr<XRequestWrapper> wrapper, const std::string& copy) override;

 private:
  // Stays loaded for the rest of the process.
  void* module = nullptr;
};

// The holder of one provider rule, with a handler of the kind its "type" names, or none.
class XResourceProvider : public base::RefCountedThreadSafe<XResourceProvider> {
 public:
  explicit XResourceProvider(CefRefPtr<CefDictionaryValue> rule);

  bool IsValid();
  bool Match(scoped_refptr<XRequestWrapper> wrapper);
  bool HasResource(scoped_refptr<XRequestWrapper> wrapper);
  std::string GetSavePath(scoped_refptr<XRequestWrapper> wrapper);
  std::string GetResourcePath(scoped_refptr<XRequestWrapper> wrapper);
  CefRefPtr<CefStreamReader> GetResourceData(const std::string& path);
  void CommitSave(scoped_refptr<XRequestWrapper> wrapper, const std::string& copy);
  CefRefPtr<CefValue> GetConfigValue(const std::string& key);

 private:
  friend class base::RefCountedThreadSafe<XResourceProvider>;
  ~XResourceProvider();

  XResourceProviderHandler* handler = nullptr;
};

// The provider as the engine's provider chain asks it, on the IO thread.
class XCefResourceProvider : public CefResourceManager::Provider {
 public:
  XCefResourceProvider(CefRefPtr<CefDictionaryValue> rule, XResourceManager* manager);
  ~XCefResourceProvider() override;

  // Serves a matched request from its file, or registers it for saving when the file is missing and the
  // rule saves; "break" ends the chain for a matched request that got no file. False for a request the
  // provider does not match.
  bool OnRequest(scoped_refptr<CefResourceManager::Request> request) override;

  scoped_refptr<XResourceProvider> GetProvider() const { return provider; }

 private:
  XResourceManager* manager;
  scoped_refptr<XResourceProvider> provider;
};
