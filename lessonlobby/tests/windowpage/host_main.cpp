// The launcher window's page test program: the process-wide switches and the browser context started
// before the application object, as the launcher does, with the page object "QCefClient".
#include "browserwidgettestmain.h"

int main(int argc, char** argv) {
  return lumtest::runBrowserWidgetTests(argc, argv, {{{"js-object-name", "QCefClient"}}});
}
