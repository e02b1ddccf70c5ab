/*
 * Helpers that place and style widgets: they centre a size on the primary screen, load style sheet
 * files onto one widget or the whole application, and tag a widget with a CSS_Type property.
 */
#include "shellstyle.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace shellstyle {

QPoint centerOnPrimaryScreen(const QSize& size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  // Example: an available area of 1920x1040 at 0,0 and a size of 800x600 give the point (560,
  // 220). With no screen the area is empty, so the point is minus half the size.
  return QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void applyStyleSheetFile(QWidget* widget, const QString& path) {
  if (!widget) return;
  QFile file(path);
  // An unreadable file leaves the widget's current sheet as it was.
  if (!file.open(QIODevice::ReadOnly)) return;
  widget->setStyleSheet(QString::fromUtf8(file.readAll()));
}

void applyApplicationStyleSheets(const QStringList& paths) {
  QString sheet;
  for (const QString& path : paths) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) sheet += QString::fromUtf8(file.readAll());
  }
  // Unreadable files are skipped. If none can be read, the empty sheet replaces any sheet the
  // application already had.
  qApp->setStyleSheet(sheet);
}

void setCssType(QWidget* widget, const QString& type, bool noFocus) {
  if (!widget) return;
  widget->setProperty("CSS_Type", type);
  if (noFocus) widget->setFocusPolicy(Qt::NoFocus);
}

}  // namespace shellstyle
