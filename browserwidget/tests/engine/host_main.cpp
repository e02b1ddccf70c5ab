// The browser widget's test program: process-wide switches and the browser context started through
// BrowserWidget before the application object, as the programs do, with the page object "QCefClient".
#include "browserwidgettestmain.h"
#include "widgettesthost.h"

namespace widgettest {

int contextResult = 0;

}  // namespace widgettest

int main(int argc, char** argv) {
  lumtest::BrowserWidgetTestMain options;
  options.switches = {{"js-object-name", "QCefClient"},
                      // Uncaught page errors reach the host.
                      {"uncaught-exception-stack-size", "10"},
                      // Read from the view's own switches only: process-wide it shows nothing.
                      {"enable-error-page-close", ""}};
  options.contextResult = &widgettest::contextResult;
  return lumtest::runBrowserWidgetTests(argc, argv, options);
}
