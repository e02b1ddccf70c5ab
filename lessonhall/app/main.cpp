#include "launchdocument.h"
#include "xliveroomapp.h"

#include "platform/soundsinkranks.h"
#include "platform/startmarks.h"

int main(int argc, char** argv) {
  platform::markStart("main");
  // Before the browser engine starts its helpers and before any thread runs.
  launchdocument::takeFromEnvironment();
  // Before the first sound player: no JACK files where no JACK server runs.
  platform::rankJackElements();
  XLiveRoomApp app(argc, argv);
  return app.exec();
}
