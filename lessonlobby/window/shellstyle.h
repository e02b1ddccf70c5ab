#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// Style helpers beside the launcher's window base.
namespace shellstyle {

// Top-left point that centres a window of that size on the primary screen's available area.
QPoint centerOnPrimaryScreen(const QSize& size);
// Sets the whole file as the widget's style sheet; nothing when the widget is null or the file cannot be read.
void applyStyleSheetFile(QWidget* widget, const QString& path);
// Joins the files that can be read, in order, and makes the result the application's style sheet.
void applyApplicationStyleSheets(const QStringList& paths);
// Sets the widget's dynamic property "CSS_Type", which the style sheets select on.
void setCssType(QWidget* widget, const QString& type, bool noFocus = false);

}  // namespace shellstyle
