#pragma once

#include <QSize>
#include <QString>

class QWidget;

// What the picture widgets of the library share about their pictures.
namespace imagerules {

// The fixed size of a widget that shows the picture of an image name in the normal state: the picture's
// size, fitted (aspect kept) into its screen-scaled size when the settings' scale switch is on; 0 x 0
// when the picture does not load.
QSize fixedSizeFor(const QString& imageName);
void applyFixedSize(QWidget* widget, const QString& imageName);

// The resolved name of the picture of a state, through the settings singleton.
QString stateUrl(const QString& imageName, const QString& state);
// The same for a picture the widget shows with nothing in its place when it is missing: a missing one
// is reported (widgetkit::reportMissingPicture). An empty image name asks for no picture.
QString shownUrl(const QString& imageName, const QString& state);

// The one style sheet rule that shows a picture: ".Class{border-image: url("<url>");<rest>}". The url is
// put in as it is, never read for further markers.
QString borderImageRule(const char* className, const QString& url, const char* rest);

}  // namespace imagerules
