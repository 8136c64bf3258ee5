#pragma once

#include <QColor>

namespace controls {

// Relative luminance of an sRGB colour, 0 for black to 1 for white (the weights and the
// linearisation of the web's accessibility guidelines, WCAG 2).
double relativeLuminance(const QColor& color);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white. Normal text
// needs 4.5 to be read comfortably by people with moderately low vision.
double contrastRatio(const QColor& a, const QColor& b);

inline constexpr double kMinTextContrast = 4.5;

// The colour to draw text of the colour wanted with, on background: wanted itself when it
// already stands out by minimum; otherwise wanted mixed with black (on a light background) or
// with white (on a dark one), by the least amount that reaches minimum. So a hue stays the same
// hue, only as much darker or lighter as the background asks.
QColor legibleOn(const QColor& wanted, const QColor& background, double minimum = kMinTextContrast);

}  // namespace controls
