#pragma once

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <initializer_list>

// Pixel-exact line drawing shared by the controls: every line they draw is horizontal or
// vertical, so they are filled rectangles, free of pen width and antialiasing rules.
namespace controls {

// The frame of rect, one pixel wide: topLeft on the top and left sides, bottomRight on the
// right and bottom ones (the corners top-right and bottom-left take bottomRight).
void draw3dRect(QPainter* p, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

// A polyline through the points, each segment drawn up to but not including its end point
// (so a corner point is drawn by the segment that starts there). Segments must be horizontal
// or vertical.
void drawPolyline(QPainter* p, const QColor& color, std::initializer_list<QPoint> points);

// A one-pixel outline of rect.
void frameRect(QPainter* p, const QRect& rect, const QColor& color);

}  // namespace controls
