/*
 * Holds one process-wide cookie manager behind a mutex: SetGlobalCookieManager swaps it in,
 * GetGlobalManager hands out the current one.
 */
#include "cef/cookie.h"

#include <mutex>

namespace {

std::mutex& managerMutex() {
  static std::mutex mutex;
  return mutex;
}

CefRefPtr<CefCookieManager>& managerSlot() {
  static CefRefPtr<CefCookieManager> manager;
  return manager;
}

}  // namespace

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  CefRefPtr<CefCookieManager> manager;
  {
    std::lock_guard<std::mutex> lock(managerMutex());
    manager = managerSlot();
  }
  // The callback fires at once and only when a manager exists; with none set, null is returned and
  // the callback is never called.
  if (manager && callback) callback->OnComplete();
  return manager;
}

namespace cefstandin {

void SetGlobalCookieManager(CefRefPtr<CefCookieManager> manager) {
  CefRefPtr<CefCookieManager> previous;
  {
    std::lock_guard<std::mutex> lock(managerMutex());
    previous = managerSlot();
    managerSlot() = std::move(manager);
  }
  // The previous manager is released outside the lock.
}

}  // namespace cefstandin
