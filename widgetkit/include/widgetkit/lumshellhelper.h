#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QJsonObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

class QLayout;
class QPushButton;
class QWidget;

// Layouts built from JSON descriptions, and small style helpers.
namespace LumShellHelper {

// Builds the layout described by the JSON file and installs it on widget; a file that does not open or
// describes no layout leaves the widget as it is.
WIDGETKIT_EXPORT void loadLayoutFile(QWidget* widget, const QString& path);
// The layout described by node, or null. "widgetExist" items name descendants of widget.
WIDGETKIT_EXPORT QLayout* parseLayoutData(QWidget* widget, const QJsonObject& node);

WIDGETKIT_EXPORT void loadCssFile(QWidget* widget, const QString& path);
WIDGETKIT_EXPORT void setAppStyleSheet(QStringList paths);
// Tags the widget for the library style sheet (the "CSS_Type" property); without focus it takes none.
WIDGETKIT_EXPORT void setCssType(QWidget* widget, const QString& type, bool focus = false);
WIDGETKIT_EXPORT void setButtonMultiStateIconsCss(QPushButton* button, const QString& normal, const QString& hover,
                                                  const QString& pressed, const QString& disabled,
                                                  const QString& checked, const QString& checkedHover);
WIDGETKIT_EXPORT void setHelpMultiStateIconsCss(QPushButton* button, const QString& normal, const QString& hover,
                                                const QString& third, const QString& fourth, const QString& fifth,
                                                const QString& sixth);
// Top-left point that centres size in the primary screen's available area (the area's origin not added).
WIDGETKIT_EXPORT QPoint getCenterPos(QSize size);

}  // namespace LumShellHelper
