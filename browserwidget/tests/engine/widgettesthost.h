#pragma once

namespace widgettest {

// What BrowserWidget::initCefContext gave the test program.
extern int contextResult;

}  // namespace widgettest
