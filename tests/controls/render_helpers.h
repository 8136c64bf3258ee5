#pragma once

// Helpers for tests that look at what a control shows: a palette whose roles have colours
// that cannot be mistaken for one another, a font drawn without antialiasing (so a glyph's
// pixels are exactly the pen's colour), and searches over a rendered image.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <functional>

namespace ctest {

inline const QColor kFace{236, 233, 216};
inline const QColor kText{0, 0, 0};
inline const QColor kLight{255, 255, 160};
inline const QColor kMidlight{200, 255, 200};
inline const QColor kDark{0, 0, 200};
inline const QColor kShadow{120, 0, 0};
inline const QColor kWindow{225, 225, 225};
inline const QColor kGrayText{150, 150, 150};

inline QPalette distinctPalette() {
    QPalette pal;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Button, kFace);
        pal.setColor(group, QPalette::ButtonText, kText);
        pal.setColor(group, QPalette::Light, kLight);
        pal.setColor(group, QPalette::Midlight, kMidlight);
        pal.setColor(group, QPalette::Dark, kDark);
        pal.setColor(group, QPalette::Shadow, kShadow);
        pal.setColor(group, QPalette::Window, kWindow);
        pal.setColor(group, QPalette::WindowText, kText);
    }
    pal.setColor(QPalette::Disabled, QPalette::WindowText, kGrayText);
    return pal;
}

inline QFont crispFont(int pointSize = 10) {
    QFont f;
    f.setPointSize(pointSize);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The picture of the widget as the user sees it, one image pixel per widget pixel.
inline QImage shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline bool same(QRgb a, const QColor& b) { return (a & 0xFFFFFF) == (b.rgb() & 0xFFFFFF); }

// Bounding box of the pixels that satisfy pred (null when there are none).
inline QRect boundsOf(const QImage& img, const std::function<bool(QRgb)>& pred,
                      QRect within = QRect()) {
    if (within.isNull()) within = img.rect();
    within &= img.rect();
    int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (pred(img.pixel(x, y))) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    return l == INT_MAX ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

inline QRect boundsOfColor(const QImage& img, const QColor& c, QRect within = QRect()) {
    return boundsOf(
        img, [&](QRgb p) { return same(p, c); }, within);
}

inline int countColor(const QImage& img, const QColor& c, QRect within = QRect()) {
    if (within.isNull()) within = img.rect();
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (same(img.pixel(x, y), c)) ++n;
    return n;
}

// A square icon of one colour.
QIcon solidIcon(const QColor& c, int size = 16);

}  // namespace ctest
