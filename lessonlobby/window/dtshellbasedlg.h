#pragma once

#include <QPoint>
#include <QWidget>

// A frameless top-level window with two hooks for its subclasses: the widget it shows as content, and
// the window positions from which a left-button drag moves it (none here).
class DTShellBaseDlg : public QWidget {
 public:
  explicit DTShellBaseDlg(QWidget* parent = nullptr);

  virtual void setContentWidget(QWidget* widget);
  virtual bool isMovablePos(QPoint pos);

  bool isDragging() const { return m_dragging; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPoint m_pressPoint;
  QPoint m_movePoint;
  bool m_dragging = false;
};
