#include "xlivestreamapp.h"

int main(int argc, char** argv) { return lessonLobbyMain(argc, argv); }
