#include "toasttext.h"

// The line end goes in at 16, 32, 48, ... of the text as it grows, which leaves 15 characters between two.
QString breakToastText(QString text) {
  if (text.length() <= 16) return text;
  for (int index = 16; index < text.length(); index += 16) text.insert(index, '\n');
  return text;
}
