// The sheets the render writes: a widget or a row of pictures on a neutral backdrop, and the pointer
// states and compositions they show.

#include "renderwidgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace renderwidgets {

QDir g_out;
int g_written = 0;

// Puts the widget's pixels on a neutral backdrop with a margin, so translucent parts and shadows show.
// state runs once the window is up, since showing it may settle the pointer state anew.
void save(QWidget* widget, const QString& name, const std::function<void()>& state) {
  widget->show();
  QApplication::processEvents();
  if (state) state();
  const QPixmap pixels = widget->grab();
  // Hidden again, so that the next window gets the pointer.
  widget->hide();
  const int margin = 16;
  QImage sheet(pixels.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  {
    QPainter painter(&sheet);
    painter.drawPixmap(margin, margin, pixels);
  }
  const QString path = g_out.filePath(name + ".png");
  if (sheet.save(path)) {
    ++g_written;
    std::printf("%s\n", qPrintable(path));
  } else {
    std::fprintf(stderr, "renderwidgets: cannot write %s\n", qPrintable(path));
  }
}

// The state a person sees with the pointer over the widget (a real pointer move: style sheets follow
// the pointer, not an attribute) or the button held down.
void hover(QWidget* widget, bool on) {
  if (on)
    QTest::mouseMove(widget, widget->rect().center());
  else
    QTest::mouseMove(widget->window(), QPoint(1, 1));
  QApplication::processEvents();
}

void pressed(QPushButton* button, bool on) {
  button->setDown(on);
  button->update();
}


// Pictures side by side on the neutral backdrop, each with its caption above it.
void saveRow(const QString& name, const QList<QPair<QString, QImage>>& cells) {
  const int margin = 16, gap = 20, captionHeight = 18;
  QFont font = QApplication::font();
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  auto cellWidth = [&](const QPair<QString, QImage>& cell) {
    return qMax(cell.second.width(), metrics.horizontalAdvance(cell.first));
  };
  int width = margin, height = 0;
  for (const auto& cell : cells) {
    width += cellWidth(cell) + gap;
    height = qMax(height, cell.second.height());
  }
  QImage sheet(width - gap + margin, height + captionHeight + 2 * margin, QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xdc, 0xe2));
  {
    QPainter painter(&sheet);
    painter.setFont(font);
    painter.setPen(QColor(0x52, 0x5c, 0x66));
    int x = margin;
    for (const auto& cell : cells) {
      painter.drawText(QPoint(x, margin + 12), cell.first);
      painter.drawImage(x, margin + captionHeight, cell.second);
      x += cellWidth(cell) + gap;
    }
  }
  if (sheet.save(g_out.filePath(name + ".png"))) {
    ++g_written;
    std::printf("%s\n", qPrintable(g_out.filePath(name + ".png")));
  }
}

QImage grabbed(QWidget* widget) {
  return widget->grab().toImage();
}

// A widget's picture with other windows drawn over it where they sit on the screen.
QImage composed(QWidget* base, const QList<QWidget*>& over, const QMargins& margin) {
  QImage sheet(base->size().grownBy(margin), QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  QPainter painter(&sheet);
  const QPoint origin = base->mapToGlobal(QPoint(0, 0)) - QPoint(margin.left(), margin.top());
  painter.drawPixmap(margin.left(), margin.top(), base->grab());
  for (QWidget* w : over) {
    if (w && w->isVisible()) painter.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - origin, w->grab());
  }
  return sheet;
}

// A window with something in it, for the veils and shades to cover.
std::unique_ptr<QWidget> classroomWindow(const QSize& size) {
  auto window = std::make_unique<QWidget>();
  window->setObjectName("classroom");
  window->setStyleSheet("QWidget#classroom { background: #e8f5ea; } QLabel { color: #292e33; font-size: 16px; }");
  window->setAttribute(Qt::WA_StyledBackground);
  window->setGeometry(QRect(QPoint(60, 40), size));
  auto* layout = new QVBoxLayout(window.get());
  auto* title = new QLabel(QString::fromUtf8("第 3 单元 · 认识动物"));
  auto* body = new QLabel(QString::fromUtf8("老师正在讲解课件，请认真听讲。"));
  layout->addWidget(title);
  layout->addWidget(body);
  layout->addStretch();
  window->show();
  QApplication::processEvents();
  return window;
}

}  // namespace renderwidgets
