#pragma once

// The render of the widget library: renderwidgets <output folder> writes every widget to PNG files
// (normal, and hovered or pressed where that differs) so that a person can look at them. One source per
// family of widgets; the sheets and the skin pictures are shared.

#include <QDir>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

class QColor;
class QPainter;
class QPushButton;

namespace renderwidgets {

// Where the sheets go, and how many were written.
extern QDir g_out;
extern int g_written;

// Puts the widget's pixels on a neutral backdrop with a margin, so translucent parts and shadows show.
// state runs once the window is up, since showing it may settle the pointer state anew.
void save(QWidget* widget, const QString& name, const std::function<void()>& state = {});
// The state a person sees with the pointer over the widget or off it.
void hover(QWidget* widget, bool on);
// The button held down or let go.
void pressed(QPushButton* button, bool on);
// Pictures side by side on the neutral backdrop, each with its caption above it.
void saveRow(const QString& name, const QList<QPair<QString, QImage>>& cells);
QImage grabbed(QWidget* widget);
// A widget's picture with other windows drawn over it where they sit on the screen.
QImage composed(QWidget* base, const QList<QWidget*>& over, const QMargins& margin = QMargins());
// A window with something in it, for the veils and shades to cover.
std::unique_ptr<QWidget> classroomWindow(const QSize& size);

template <typename T>
T* find(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QLatin1String(name));
}

// Skin pictures drawn for the render, in a folder reached as the programs reach theirs: the search
// prefix "resources", the skin "young" and the suffix "png".
class SkinPictures {
 public:
  SkinPictures();
  ~SkinPictures();
  QString filePath(const QString& name) const { return m_dir.filePath(name); }

  // A picture drawn to a file below the folder (a relative path, which may hold ':').
  void drawFile(const QString& relative, const QSize& size, const std::function<void(QPainter&, const QRectF&)>& paint);
  // The picture an image name reaches under the settings above ("/x" or ":/images/x").
  void drawNamed(const QString& imageName, const QSize& size, const std::function<void(QPainter&, const QRectF&)>& paint);

 private:
  void picture(const QString& name, const QSize& size, const std::function<void(QPainter&, const QRectF&)>& paint);
  // A rounded button face with a word on it.
  void face(const QString& name, const QSize& size, const QColor& fill, const QColor& border, const QColor& ink,
            const QString& word);
  void draw();

  QTemporaryDir m_dir;
};

// The renders, one per family of widgets, in the order main runs them.
void renderShellDialogs();
void renderButtons();
void renderBaseWidgets();
void renderShadows();
void renderLayouts();
void renderImageButtons(const SkinPictures& skin);
void renderClickableLabels();
void renderLabels(const SkinPictures& skin);
void renderMessageBoxes();
void renderSystemTip();
void renderCornerMarks(const SkinPictures& skin);
void renderSpinner();
void renderFrameAnimations();
void renderModalDialog();
void renderRoundProgress();
void renderMasks();
void renderToasts();
// The bundle's pictures, four times their size, on one sheet.
void renderPictures();

}  // namespace renderwidgets
