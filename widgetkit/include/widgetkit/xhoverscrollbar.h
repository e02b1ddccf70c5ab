#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QList>
#include <QPointer>
#include <QScrollBar>
#include <QSize>

class QAbstractScrollArea;

// A thin overlay scroll bar over a scroll area's right or bottom edge: it hides the area's own bar of
// the same orientation, mirrors its value and range, and thickens while the mouse is over the area.
class WIDGETKIT_EXPORT XHoverScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  XHoverScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~XHoverScrollBar() override;

  void bind(QAbstractScrollArea* area);

  void setVerticalScrollBarWidth(int width) { m_verticalWidth = width; }
  void setVerticalScrollBarHoverWidth(int width) { m_verticalHoverWidth = width; }
  void setHorizontalScrollBarHeight(int height) { m_horizontalHeight = height; }
  void setHorizontalScrollBarHoverHeight(int height) { m_horizontalHoverHeight = height; }
  void setPadding(int padding) { m_padding = padding; }
  void setBorderWidth(int width) { m_borderWidth = width; }
  // The arrows' size; its height also becomes the padding at both ends.
  void setArrowSize(QSize size);

 public slots:
  void slt_valueChange_scrollBar(int value);
  void slt_rangeChanged(int min, int max);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setScrollBarGeometry(QAbstractScrollArea* area);
  void enterScrollArea(QAbstractScrollArea* area);
  void leaveScrollArea(QAbstractScrollArea* area);
  void setScrollBarStyleSheet(int thickness);
  QString scrollBarStyleSheet(int thickness) const;

  Qt::Orientation m_orientation;
  int m_verticalWidth = 6;
  int m_verticalHoverWidth = 13;
  int m_horizontalHeight = 6;
  int m_horizontalHoverHeight = 13;
  QSize m_arrowSize = QSize(0, 0);
  int m_padding = 0;
  int m_endPadding = 8;
  int m_borderWidth = 0;
  QList<QPointer<QWidget>> m_named;  // areas whose property names this bar until it goes
};
