/*
 * Picks the picture set from screen size and applies it to the widget kit's settings and the
 * application font.
 */
#include "pictureset.h"

#include <widgetkit/widgetkit.h>

#include <QApplication>
#include <QDir>
#include <QFont>

PictureSet pictureSetFor(int width, int height) {
  // Example: for 1920 × 1080, 1080/768 = 1.406 exceeds 1920/1366 = 1.4056, so height decides. 1080
  // is at least 924 but below 1620, giving 2.
  const bool tall = height / 768.0 > width / 1366.0;
  const int size = tall ? height : width;
  const int first = tall ? 924 : 1643;
  const int second = tall ? 1620 : 3008;
  PictureSet set;
  set.multiple = size < first ? 1 : size < second ? 2 : 3;
  set.folder = QStringLiteral("/resources/%1rx").arg(set.multiple);
  return set;
}

void applyPictureSet(const PictureSet& set) {
  // Resolves "resources:" paths to the set's folder under the executable's directory, replacing
  // any earlier search paths for that prefix.
  QDir::setSearchPaths(QStringLiteral("resources"), {QCoreApplication::applicationDirPath() + set.folder});
  widgetkit* settings = widgetkit::instance();
  settings->setImageMultiple(set.multiple);
  settings->setCtrIsScale(true);
  settings->setSearchPrefix(QStringLiteral("resources"));
  settings->setSkin(QStringLiteral("young"));
  settings->setImageSuffix(QStringLiteral("png"));
  QFont font = QApplication::font();
  font.setPixelSize(12);
  font.setFamily(QString::fromUtf8("微软雅黑"));
  QApplication::setFont(font);
}
