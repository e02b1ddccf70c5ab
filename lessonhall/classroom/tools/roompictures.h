#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

// Shared by the room's picture drawers: one picture of width x height pixels, transparent at first,
// drawn by draw and written as a PNG (its folder made as needed).
using Draw = std::function<void(QPainter&, const QRectF&)>;
bool save(const QString& path, int width, int height, const Draw& draw);

// Frames 0 to last of an animation, "<prefix>000.png" on, each drawn with its number and the last one.
using DrawFrame = std::function<void(QPainter&, const QRectF&, int frame, int last)>;
bool saveFrames(const QString& prefix, int last, int width, int height, const DrawFrame& drawFrame);

// The colour of seat n (0 to 5), the card of its background picture.
QColor seatColour(int n);
// A gold bean of about size pixels, turned by angle degrees.
void drawBean(QPainter& p, const QPointF& centre, qreal size, qreal angle);
// A bean's shine: rays rounded at their ends around centre, turned by turn degrees, reaching out from
// inner to inner + length (times size) as rise goes from 0 to 1, rays of thickness times size.
void drawBeanRays(QPainter& p, const QPointF& centre, qreal size, int rays, qreal turn, qreal rise, qreal inner,
                  qreal length, qreal thickness);
// A reward's caption: white letters outlined in brown near the bottom of r, at the opacity given.
void drawCaption(QPainter& p, const QRectF& r, const QString& text, qreal opacity);

// For m of 1 to 3 below "<root>/<m>rx/young", names with "@<m>x" for m above 1.
bool drawBarPictures(const QString& root);
// The message boxes' style file of the skin, "<root>/<m>rx/young/XMessageBox.qss" for m of 1 to 3.
bool writeMessageBoxStyle(const QString& root);
// The reward animations' frames below "<root>/gif" and their sounds below "<root>/audio".
bool drawRewardFrames(const QString& root);
// The video tiles' pictures below "<root>/<m>rx/young" (placeholders, overlays, badges, icons) and
// their animations' frames below "<root>/gif".
bool drawTilePictures(const QString& root);
