/*
 * Sizes and picture names come from the widgetkit settings singleton; the rule builder joins them
 * into one style sheet string.
 */
#include "imagerules.h"

#include "widgetkit/widgetkit.h"

#include <QFile>
#include <QPixmap>
#include <QWidget>

namespace imagerules {

QSize fixedSizeFor(const QString& imageName) {
  widgetkit* settings = widgetkit::instance();
  const QPixmap picture(settings->generateImageUrl(imageName, QString()));
  if (picture.isNull()) return QSize(0, 0);
  const QSize size = picture.size();
  if (!settings->ctrIsScale()) return size;
  // For example, a 40 x 20 picture whose screen-scaled size is 60 x 40 fits as 60 x 30.
  return size.scaled(settings->imageWidthByScreen(size.width()), settings->imageHeightByScreen(size.height()),
                     Qt::KeepAspectRatio);
}

void applyFixedSize(QWidget* widget, const QString& imageName) {
  widget->setFixedSize(fixedSizeFor(imageName));
}

QString stateUrl(const QString& imageName, const QString& state) {
  return widgetkit::instance()->generateImageUrl(imageName, state);
}

QString shownUrl(const QString& imageName, const QString& state) {
  const QString url = stateUrl(imageName, state);
  // Only a named picture missing on disk is reported; the url is returned either way.
  if (!imageName.isEmpty() && !QFile::exists(url)) widgetkit::reportMissingPicture(url);
  return url;
}

QString borderImageRule(const char* className, const QString& url, const char* rest) {
  // With class Pic and an empty rest, the result is .Pic{border-image: url("p.png");}.
  return QLatin1Char('.') + QLatin1String(className) + QStringLiteral("{border-image: url(\"") + url +
         QStringLiteral("\");") + QLatin1String(rest) + QLatin1Char('}');
}

}  // namespace imagerules
