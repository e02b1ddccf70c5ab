#include "launchdocument.h"
#include "xliveroomapp.h"

#include "platform/startmarks.h"

int main(int argc, char** argv) {
  platform::markStart("main");
  // Before the browser engine starts its helpers and before any thread runs.
  launchdocument::takeFromEnvironment();
  XLiveRoomApp app(argc, argv);
  return app.exec();
}
