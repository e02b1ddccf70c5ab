#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QLayout>
#include <QList>
#include <QStyle>

// Places its items left to right and wraps to a new line when the next item would pass the right edge;
// its height follows its width. -1 for the margin or a spacing means the style's value.
class WIDGETKIT_EXPORT XFlowLayout : public QLayout {
 public:
  XFlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
  explicit XFlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
  ~XFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int horizontalSpacing() const;
  int verticalSpacing() const;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  QLayoutItem* takeAt(int index) override;

 private:
  int doLayout(const QRect& rect, bool testOnly) const;
  int smartSpacing(QStyle::PixelMetric pm) const;
  // The style's spacing between two push buttons, for an item that brings no spacing of its own.
  int styleSpacing(QLayoutItem* item, Qt::Orientation orientation) const;

  QList<QLayoutItem*> m_items;
  int m_hSpace;
  int m_vSpace;
};
