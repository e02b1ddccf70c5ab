#pragma once

// The engine's views of a test program: a closed browser's view (with its page) goes from the event loop
// some turns after the close, so a case that closed its browsers waits for them to be gone before the next
// case starts, instead of sleeping a fixed while that a loaded machine may outlast.
#include "eventloopwait.h"

#include <QApplication>
#include <QWidget>

namespace lumtest {

// The engine's views alive now, windowed and off-screen (hidden top-level) alike.
inline int engineViewCount() {
  int count = 0;
  for (QWidget* widget : QApplication::allWidgets()) count += widget->inherits("QWebEngineView") ? 1 : 0;
  return count;
}

// Runs the event loop until no engine view is left; false after the limit (a view that never goes).
inline bool waitForEngineViewsGone(int limitMs = 30000) {
  return runEventLoopUntil([] { return engineViewCount() == 0; }, limitMs);
}

}  // namespace lumtest
