#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xdialogbases.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;

// A dark translucent tool window over a rectangle with one content widget centred in it.
class WIDGETKIT_EXPORT CShadeWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CShadeWidget(QWidget* parent = nullptr);
  ~CShadeWidget() override;

  // Covers rect and shows content in the middle; the size argument is not used.
  void Show(QRect& rect, QWidget* content, QSize size);
  void RestSize(QSize size);
  QWidget* GetShowWnd() { return m_content; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void iniUI();

  QFrame* m_fmShade = nullptr;
  QWidget* m_content = nullptr;
};

// Paints a soft rounded shadow band inside the border of a bound widget, under the widget's own paint.
class WIDGETKIT_EXPORT XBorderShadow : public QObject {
 public:
  explicit XBorderShadow(QObject* parent = nullptr);
  ~XBorderShadow() override;

  void bind(QWidget* widget);
  QColor color() const { return m_color; }
  void setColor(const QColor& color) { m_color = color; }
  void setRoundRadius(int radius) { m_roundRadius = radius; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void drawShadow(QWidget* widget);

  QColor m_color = Qt::lightGray;
  double m_shadowWidth = 10.0;
  int m_roundRadius = 10;
  QList<QPointer<QWidget>> m_named;  // widgets whose property names this shadow until it goes
};

// Four 14-pixel picture strips kept around the outside of a bound widget, in its parent.
class WIDGETKIT_EXPORT XOuterShadow : public QObject {
  Q_OBJECT

 public:
  explicit XOuterShadow(QObject* parent = nullptr);
  ~XOuterShadow() override;

  void bindWidget(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initShadow();
  void setShadowGeometry(QWidget* widget);

  int m_stripWidth = 14;
  int m_stripHeight = 14;
  // The strips belong to the bound widget's parent, which may go before the shadow.
  QPointer<QLabel> m_left;
  QPointer<QLabel> m_right;
  QPointer<QLabel> m_top;
  QPointer<QLabel> m_bottom;
  QList<QPointer<QWidget>> m_named;
};

// A tip shown 500 ms after the mouse enters its target, above or below it.
class WIDGETKIT_EXPORT XToolTip : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XToolTip(QWidget* parent = nullptr);
  ~XToolTip() override;

  void bind(QWidget* target);
  void setTipInfo(const QString& text, Qt::Alignment side);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initUI();
  void initConnect();
  void enterWidget(QWidget* target);
  void leaveWidget(QWidget* target);
  void showWidget(QWidget* target);

  QLabel* m_label = nullptr;
  Qt::Alignment m_side = Qt::AlignTop;
  QTimer m_delayTimer;
  QList<QPointer<QWidget>> m_named;
};
