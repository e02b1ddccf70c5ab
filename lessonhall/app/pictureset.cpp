/*
 * Picks picture scale 1 to 3 and its folder: 1920x1080 is just taller than 1366:768, so height
 * 1080 lies in [924,1620) and gives 2, /resources/2rx.
 */
#include "pictureset.h"

PictureSet pictureSetFor(int width, int height) {
  const bool tall = height / 768.0 > width / 1366.0;
  const int size = tall ? height : width;
  const int first = tall ? 924 : 1643;
  const int second = tall ? 1620 : 3008;
  PictureSet set;
  set.multiple = size < first ? 1 : size < second ? 2 : 3;
  set.folder = QStringLiteral("/resources/%1rx").arg(set.multiple);
  return set;
}
