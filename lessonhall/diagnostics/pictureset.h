#pragma once

#include <QString>

// The picture set for the primary screen: design pictures are for 1366 x 768, and screens of about two
// and three times that take the "2rx" and "3rx" folders.
struct PictureSet {
  int multiple = 1;
  QString folder;  // "/resources/1rx", "/resources/2rx" or "/resources/3rx", below the program's folder
};

// A screen relatively taller than 1366 x 768 is judged by its height against 924 and 1620; any other by
// its width against 1643 and 3008 (the same thresholds scaled by 1366 / 768).
PictureSet pictureSetFor(int width, int height);

// Pictures are looked up as "resources:" in the set's folder beside the program at the set's multiple, in
// the "young" skin, with the programs' 12-pixel font.
void applyPictureSet(const PictureSet& set);
