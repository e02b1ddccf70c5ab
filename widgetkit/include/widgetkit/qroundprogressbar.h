#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QGradient>
#include <QWidget>

// A round progress indicator: a base circle, a value shape whose length is the part of the range still
// left (maximum - value, so it shrinks as the value grows), an inner disc and the value divided by ten
// in the centre (shown unless the format is empty). The widget paints a square of its shorter side.
class WIDGETKIT_EXPORT QRoundProgressBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int PositionLeft = 180;
  static constexpr int PositionTop = 90;
  static constexpr int PositionRight = 0;
  static constexpr int PositionBottom = -90;

  enum BarStyle {
    BarRing = 0,  // filled sector over a base disc, with an inner disc
    BarPie = 1,   // filled sector, no inner disc
    BarArc = 2,   // thin grey circle with a red-yellow-green arc
  };
  Q_ENUM(BarStyle)

  explicit QRoundProgressBar(QWidget* parent = nullptr);
  ~QRoundProgressBar() override;

  // Start of the value shape in degrees, counter-clockwise from 3 o'clock.
  void setNullPosition(double position);
  double nullPosition() const { return m_nullPosition; }
  void setBarStyle(BarStyle style);
  BarStyle barStyle() const { return m_barStyle; }
  void setOutlinePenWidth(double width);
  double outlinePenWidth() const { return m_outlinePenWidth; }
  void setDataPenWidth(double width);
  double dataPenWidth() const { return m_dataPenWidth; }
  // Gradient stops of the value brush of the ring and pie styles.
  void setDataColors(const QGradientStops& stopPoints);
  // Placeholders "%v" value, "%p" percent, "%m" steps; an empty format hides the centre text.
  void setFormat(const QString& format);
  void resetFormat();
  QString format() const { return m_format; }
  void setDecimals(int count);
  int decimals() const { return m_decimals; }

  double minimum() const { return m_min; }
  double maximum() const { return m_max; }
  double value() const { return m_value; }

  QSize minimumSizeHint() const override { return QSize(32, 32); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w; }

 public slots:
  void setRange(double min, double max);
  void setMinimum(double min);
  void setMaximum(double max);
  void setValue(double val);
  void setValue(int val);

 protected:
  static constexpr int UF_VALUE = 1;
  static constexpr int UF_PERCENT = 2;
  static constexpr int UF_MAX = 4;

  void paintEvent(QPaintEvent* event) override;
  virtual void drawBackground(QPainter& p, const QRectF& baseRect);
  virtual void drawBase(QPainter& p, const QRectF& baseRect);
  virtual void drawValue(QPainter& p, const QRectF& baseRect, double value, double arcLength);
  virtual void calculateInnerRect(const QRectF& baseRect, double outerRadius, QRectF& innerRect,
                                  double& innerRadius);
  virtual void drawInnerBackground(QPainter& p, const QRectF& innerRect);
  virtual void drawText(QPainter& p, const QRectF& innerRect, double innerRadius, double value);
  virtual QString valueToText(double value) const;
  virtual void valueFormatChanged();

  void rebuildDataBrushIfNeeded();

 private:
  double m_min = 0;
  double m_max = 100;
  double m_value = 0;
  double m_nullPosition = PositionTop;
  BarStyle m_barStyle = BarRing;
  double m_outlinePenWidth = 1.0;
  double m_dataPenWidth = 1.0;
  QGradientStops m_gradientData;
  bool m_rebuildBrush = false;
  QString m_format = QStringLiteral("%p%");
  int m_decimals = 1;
  int m_updateFlags = UF_PERCENT;
};
