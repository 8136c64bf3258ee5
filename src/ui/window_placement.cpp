#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtEndian>

namespace ui {

QByteArray WindowPlacement::toBytes() const {
    const std::int32_t fields[11] = {
        kSize,           flags, showCmd, minPosition.x(), minPosition.y(), maxPosition.x(),
        maxPosition.y(), left,  top,     right,           bottom};
    QByteArray bytes(kSize, '\0');
    for (int i = 0; i < 11; ++i) qToLittleEndian<std::int32_t>(fields[i], bytes.data() + 4 * i);
    return bytes;
}

std::optional<WindowPlacement> WindowPlacement::fromBytes(const QByteArray& bytes) {
    if (bytes.size() != kSize) return std::nullopt;
    std::int32_t f[11];
    for (int i = 0; i < 11; ++i) f[i] = qFromLittleEndian<std::int32_t>(bytes.constData() + 4 * i);
    if (f[0] != kSize) return std::nullopt;
    WindowPlacement wp;
    wp.flags = f[1];
    wp.showCmd = f[2];
    wp.minPosition = {f[3], f[4]};
    wp.maxPosition = {f[5], f[6]};
    wp.left = f[7];
    wp.top = f[8];
    wp.right = f[9];
    wp.bottom = f[10];
    return wp;
}

WindowPlacement WindowPlacement::of(const QWidget& window) {
    WindowPlacement wp;
    wp.showCmd = window.isMinimized() ? 2 : kShowNormal;
    const QRect frame = window.frameGeometry();
    wp.left = frame.left();
    wp.top = frame.top();
    wp.right = frame.left() + frame.width();
    wp.bottom = frame.top() + frame.height();
    return wp;
}

bool WindowPlacement::applyTo(QWidget& window) const {
    if (right <= left || bottom <= top) return false;
    // The caption strip must be on a screen, or the user could not take hold of the window.
    const QRect caption(left, top, right - left, std::min(bottom - top, 24));
    bool visible = false;
    for (const QScreen* screen : QGuiApplication::screens())
        visible = visible || screen->availableGeometry().intersects(caption);
    if (!visible) return false;
    window.move(left, top);
    return true;
}

}  // namespace ui
