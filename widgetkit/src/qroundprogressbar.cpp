/*
 * Paints a circular progress indicator in ring, pie or arc style for a value kept clamped inside a
 * min–max range. Setters store the value or the look, flag the highlight gradient for a rebuild
 * when data colours exist, and call update. paintEvent draws into an off-screen image in a fixed
 * order (background, base circle, value shape, inner disc, centre text) and then copies the image
 * onto the widget. Each format change is scanned once into m_updateFlags, which valueToText uses
 * to decide which of %v, %p and %m to replace.
 */
#include "widgetkit/qroundprogressbar.h"

#include <QConicalGradient>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The arc style's own gradient and base colour.
const QColor kArcBase(232, 232, 232, 255);
// Centre and start angle of the arc style's conical gradient, given in the painter's pixel
// coordinates rather than relative to the widget's size.
const QPointF kArcGradientCentre(83, 83);
constexpr double kArcGradientAngle = 90;

// Inner disc size as a share of the outer one for the ring and pie styles.
constexpr double kInnerFactor = 0.75;

// The value as the int the centre shows. Past the int range (a range may reach far beyond it) that is
// the range's nearer end, and a value that is no number (a range whose ends are none) shows 0: a plain
// conversion of either is undefined.
int valueAsInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// The arc's start in sixteenths of a degree as drawArc takes it: within one turn, which draws the same
// arc, so that a null position of any size converts.
constexpr double kSixteenthsPerTurn = 360 * 16;

}  // namespace

QRoundProgressBar::QRoundProgressBar(QWidget* parent) : QWidget(parent) {}

QRoundProgressBar::~QRoundProgressBar() = default;

// The swap keeps min <= max whatever order the ends arrive in, so setRange(100, 0) stores 0..100.
// The value is then clamped into the new range: shrinking to 0..50 moves a value of 80 to 50.
void QRoundProgressBar::setRange(double min, double max) {
  m_min = min;
  m_max = max;
  if (m_max < m_min) std::swap(m_max, m_min);
  m_value = qBound(m_min, m_value, m_max);
  // Marks the highlight gradient for rebuilding on the next paint, but only when data colours have
  // been set.
  if (!m_gradientData.isEmpty()) m_rebuildBrush = true;
  update();
}

// Goes through setRange, so a minimum above the current maximum swaps the two ends.
void QRoundProgressBar::setMinimum(double min) {
  setRange(min, m_max);
}

void QRoundProgressBar::setMaximum(double max) {
  setRange(m_min, max);
}

// The early return compares the unclamped val, so a repeated out-of-range value is clamped again
// and repainted.
void QRoundProgressBar::setValue(double val) {
  if (m_value == val) return;
  m_value = qBound(m_min, val, m_max);
  update();
}

void QRoundProgressBar::setValue(int val) {
  setValue(double(val));
}

void QRoundProgressBar::setNullPosition(double position) {
  if (position == m_nullPosition) return;
  m_nullPosition = position;
  if (!m_gradientData.isEmpty()) m_rebuildBrush = true;
  update();
}

void QRoundProgressBar::setBarStyle(BarStyle style) {
  if (style == m_barStyle) return;
  m_barStyle = style;
  update();
}

void QRoundProgressBar::setOutlinePenWidth(double width) {
  if (width == m_outlinePenWidth) return;
  m_outlinePenWidth = width;
  update();
}

void QRoundProgressBar::setDataPenWidth(double width) {
  if (width == m_dataPenWidth) return;
  m_dataPenWidth = width;
  update();
}

// New stops always force a rebuild, so the next paint replaces the palette's highlight brush.
void QRoundProgressBar::setDataColors(const QGradientStops& stopPoints) {
  if (stopPoints == m_gradientData) return;
  m_gradientData = stopPoints;
  m_rebuildBrush = true;
  update();
}

void QRoundProgressBar::setFormat(const QString& format) {
  if (format == m_format) return;
  m_format = format;
  valueFormatChanged();
}

void QRoundProgressBar::resetFormat() {
  m_format = QString();
  valueFormatChanged();
}

void QRoundProgressBar::setDecimals(int count) {
  // A negative count is ignored and the old one kept.
  if (count < 0 || count == m_decimals) return;
  m_decimals = count;
  valueFormatChanged();
}

// Records which placeholders the format holds, so valueToText replaces only those.
void QRoundProgressBar::valueFormatChanged() {
  m_updateFlags = 0;
  if (m_format.contains(QLatin1String("%v"))) m_updateFlags |= UF_VALUE;
  if (m_format.contains(QLatin1String("%p"))) m_updateFlags |= UF_PERCENT;
  if (m_format.contains(QLatin1String("%m"))) m_updateFlags |= UF_MAX;
  update();
}

// Worked example: range 0..200, value 50, two decimals and format "%v/%m (%p%)". %v, then %p, then
// %m are replaced, giving "50.00/201.00 (25.00%)".
QString QRoundProgressBar::valueToText(double value) const {
  QString text = m_format;
  if (m_updateFlags & UF_VALUE) text.replace(QLatin1String("%v"), QString::number(value, 'f', m_decimals));
  if (m_updateFlags & UF_PERCENT) {
    const double percent = (value - m_min) / (m_max - m_min) * 100.0;
    text.replace(QLatin1String("%p"), QString::number(percent, 'f', m_decimals));
  }
  if (m_updateFlags & UF_MAX)
    text.replace(QLatin1String("%m"), QString::number(m_max - m_min + 1, 'f', m_decimals));
  return text;
}

void QRoundProgressBar::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  // The square's side is the smaller widget dimension, and an empty widget paints nothing. The
  // base circle sits inside a one-pixel margin.
  const double side = qMin(width(), height());
  if (side <= 0) return;
  const QRectF baseRect(1, 1, side - 2, side - 2);

  const int pixels = int(side);
  // QImage does not clear its pixels; drawBackground fills the whole buffer before anything else
  // is drawn.
  QImage buffer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&buffer);
  p.setRenderHint(QPainter::Antialiasing);

  // Rebuilt before drawing so that the ring and pie wedge, which fills with the palette highlight,
  // uses the current stops.
  rebuildDataBrushIfNeeded();
  drawBackground(p, buffer.rect());
  drawBase(p, baseRect);

  // The span in degrees runs from the value to the maximum: range 0..100 with value 25 gives 270.
  // An empty range makes it infinite or NaN, which drawValue refuses.
  const double arcLength = 360.0 / (m_max - m_min) * (m_max - m_value);
  drawValue(p, baseRect, m_value, arcLength);

  QRectF innerRect;
  double innerRadius = 0;
  calculateInnerRect(baseRect, side, innerRect, innerRadius);
  drawInnerBackground(p, innerRect);
  drawText(p, innerRect, innerRadius, valueAsInt(m_value));
  p.end();

  QPainter widgetPainter(this);
  widgetPainter.fillRect(baseRect, palette().window());
  widgetPainter.drawImage(0, 0, buffer);
}

void QRoundProgressBar::drawBackground(QPainter& p, const QRectF& baseRect) {
  p.fillRect(baseRect, palette().window());
}

// Ring draws a filled disc with a shadow-coloured outline, and pie a disc outlined in its own fill
// colour. Arc draws only an unfilled track, inset by half the pen width so the stroke stays inside
// baseRect.
void QRoundProgressBar::drawBase(QPainter& p, const QRectF& baseRect) {
  switch (m_barStyle) {
    case BarRing:
      p.setPen(QPen(palette().shadow().color(), m_outlinePenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      p.setBrush(palette().base());
      p.drawEllipse(baseRect);
      break;
    case BarPie:
      p.setPen(QPen(palette().base().color(), m_outlinePenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      p.setBrush(palette().base());
      p.drawEllipse(baseRect);
      break;
    case BarArc: {
      p.setPen(QPen(kArcBase, m_outlinePenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      p.setBrush(Qt::NoBrush);
      const double half = m_outlinePenWidth / 2;
      p.drawEllipse(baseRect.adjusted(half, half, -half, -half));
      break;
    }
  }
}

void QRoundProgressBar::drawValue(QPainter& p, const QRectF& baseRect, double value, double arcLength) {
  Q_UNUSED(value);
  // An empty range has no length to show. At the minimum the whole circle is left, and drawn so: the
  // shape only ever shrinks as the value grows.
  if (!(m_max > m_min) || !std::isfinite(arcLength)) return;

  // The arc style strokes a fixed three-stop conical gradient with round caps, on the same inset
  // ellipse as drawBase.
  if (m_barStyle == BarArc) {
    QConicalGradient gradient(kArcGradientCentre, kArcGradientAngle);
    gradient.setColorAt(0, QColor("#FF2C00"));
    gradient.setColorAt(0.5, QColor("#FFD100"));
    gradient.setColorAt(1, QColor("#54E000"));
    QPen pen(QBrush(gradient), m_dataPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // An infinite or NaN position makes fmod return NaN, and the arc is then skipped.
    const double start = std::fmod(m_nullPosition * 15 - 32, kSixteenthsPerTurn);
    if (!std::isfinite(start)) return;
    const double half = m_outlinePenWidth / 2;
    // Qt's angles run counter-clockwise, so the negative span draws clockwise from start. Both
    // values are in sixteenths of a degree.
    p.drawArc(baseRect.adjusted(half, half, -half, -half), int(start), int(arcLength * -16));
    return;
  }

  // Ring and pie draw a closed wedge from the centre. arcTo starts at m_nullPosition degrees and
  // sweeps arcLength clockwise, and the wedge is filled with the highlight brush.
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.moveTo(baseRect.center());
  path.arcTo(baseRect, m_nullPosition, -arcLength);
  path.lineTo(baseRect.center());
  p.setBrush(palette().highlight());
  p.setPen(QPen(QBrush(palette().shadow().color()), m_dataPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawPath(path);
}

void QRoundProgressBar::calculateInnerRect(const QRectF& baseRect, double outerRadius, QRectF& innerRect,
                                           double& innerRadius) {
  Q_UNUSED(baseRect);
  // Arc keeps the inner area inside the outline width, while the other styles take three quarters.
  // Side 200 with BarRing gives innerRadius 150 and delta 25, so the inner rect is at (25, 25)
  // with size 150.
  innerRadius = m_barStyle == BarArc ? outerRadius - m_outlinePenWidth : outerRadius * kInnerFactor;
  const double delta = (outerRadius - innerRadius) / 2;
  innerRect = QRectF(delta, delta, innerRadius, innerRadius);
}

void QRoundProgressBar::drawInnerBackground(QPainter& p, const QRectF& innerRect) {
  // Only the ring style paints an inner disc, in alternateBase, over the wedge; this leaves a
  // ring.
  if (m_barStyle != BarRing) return;
  p.setBrush(palette().alternateBase());
  p.drawEllipse(innerRect);
}

void QRoundProgressBar::drawText(QPainter& p, const QRectF& innerRect, double innerRadius, double value) {
  if (m_format.isEmpty()) return;
  QFont font = this->font();
  // The font shrinks as decimals grow: 0 decimals gives 0.35 of innerRadius and 2 gives 0.19. From
  // 4 decimals on, the 0.05 floor applies, and the pixel size is never below 1.
  double factor = 0.35 - m_decimals * 0.08;
  if (factor <= 0.05) factor = 0.05;
  font.setPixelSize(qMax(1, int(factor * innerRadius)));
  p.setFont(font);
  p.setPen(palette().text().color());
  p.drawText(innerRect, Qt::AlignCenter, QString::number(valueAsInt(value) / 10));
}

// The gradient is centred on the paint device through StretchToDeviceMode, with stop positions
// mirrored (a stop at 0.2 lands at 0.8) and its angle set to the null position. It becomes the
// widget palette's highlight brush, which the wedge fills with.
void QRoundProgressBar::rebuildDataBrushIfNeeded() {
  if (!m_rebuildBrush) return;
  m_rebuildBrush = false;
  QConicalGradient gradient(0.5, 0.5, 0);
  gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
  for (const QGradientStop& stop : m_gradientData) gradient.setColorAt(1.0 - stop.first, stop.second);
  gradient.setAngle(m_nullPosition);
  QPalette p = palette();
  p.setBrush(QPalette::Highlight, gradient);
  setPalette(p);
}
