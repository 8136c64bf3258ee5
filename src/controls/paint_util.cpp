#include "controls/paint_util.h"

#include <cstdlib>

namespace controls {

void draw3dRect(QPainter* p, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
    if (rect.isEmpty()) return;
    const int x = rect.left(), y = rect.top(), w = rect.width(), h = rect.height();
    p->fillRect(QRect(x, y, w - 1, 1), topLeft);
    p->fillRect(QRect(x, y, 1, h - 1), topLeft);
    p->fillRect(QRect(x + w - 1, y, 1, h), bottomRight);
    p->fillRect(QRect(x, y + h - 1, w, 1), bottomRight);
}

void drawPolyline(QPainter* p, const QColor& color, std::initializer_list<QPoint> points) {
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
        if (prev) {
            const QPoint& a = *prev;
            if (a.y() == pt.y() && a.x() != pt.x()) {
                const int from = a.x() < pt.x() ? a.x() : pt.x() + 1;
                p->fillRect(QRect(from, a.y(), std::abs(pt.x() - a.x()), 1), color);
            } else if (a.x() == pt.x() && a.y() != pt.y()) {
                const int from = a.y() < pt.y() ? a.y() : pt.y() + 1;
                p->fillRect(QRect(a.x(), from, 1, std::abs(pt.y() - a.y())), color);
            }
        }
        prev = &pt;
    }
}

void frameRect(QPainter* p, const QRect& rect, const QColor& color) {
    draw3dRect(p, rect, color, color);
}

}  // namespace controls
