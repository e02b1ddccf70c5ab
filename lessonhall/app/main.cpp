#include "launchdocument.h"
#include "xliveroomapp.h"

int main(int argc, char** argv) {
  // Before the browser engine starts its helpers and before any thread runs.
  launchdocument::takeFromEnvironment();
  XLiveRoomApp app(argc, argv);
  return app.exec();
}
