// The off-screen browser widget's test program: off-screen rendering switched on process-wide before
// the browser context starts, as a program that paints the pages itself does.
#include "browserwidgettestmain.h"

int main(int argc, char** argv) {
  return lumtest::runBrowserWidgetTests(argc, argv, {{{"off-screen-rendering-enabled", ""}}});
}
