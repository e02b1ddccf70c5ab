// The courseware page's test program: the browser context starts before the application object, as in
// the classroom program, with the page object "QCefClient"; all cases share that one engine start.
#include "browserwidgettestmain.h"

int main(int argc, char** argv) {
  return lumtest::runBrowserWidgetTests(argc, argv, {{{"js-object-name", "QCefClient"}}, true});
}
