#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

#include <functional>

// Shared by the room's picture drawers: one picture of width x height pixels, transparent at first,
// drawn by draw and written as a PNG (its folder made as needed).
using Draw = std::function<void(QPainter&, const QRectF&)>;
bool save(const QString& path, int width, int height, const Draw& draw);

// For m of 1 to 3 below "<root>/<m>rx/young", names with "@<m>x" for m above 1.
bool drawBarPictures(const QString& root);
// The message boxes' style file of the skin, "<root>/<m>rx/young/XMessageBox.qss" for m of 1 to 3.
bool writeMessageBoxStyle(const QString& root);
// The reward animations' frames below "<root>/gif" and their sounds below "<root>/audio".
bool drawRewardFrames(const QString& root);
