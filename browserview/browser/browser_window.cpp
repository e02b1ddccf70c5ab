#include "browser/browser_window.h"

#include <atomic>

namespace client {

namespace {

std::atomic<uint64_t> nextWindowId{1};

}  // namespace

BrowserWindow::BrowserWindow() : id_(nextWindowId.fetch_add(1)) {}

BrowserWindow::~BrowserWindow() = default;

}  // namespace client
