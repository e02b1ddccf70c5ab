#include "xlivestreamapp.h"

#include "platform/soundsinkranks.h"

int main(int argc, char** argv) {
  // Before any thread runs and before the media back end starts (the device tests, the classroom the
  // launcher starts): no JACK files where no JACK server runs.
  platform::rankJackElements();
  return lessonLobbyMain(argc, argv);
}
