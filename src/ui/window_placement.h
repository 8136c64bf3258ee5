#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <optional>

class QWidget;

namespace ui {

// The window's placement as it is stored: eleven little-endian 32-bit fields, 44 bytes,
// laid out as the Windows WINDOWPLACEMENT record so that one stored value serves both.
struct WindowPlacement {
    static constexpr int kSize = 44;
    static constexpr std::int32_t kShowNormal = 1;

    std::int32_t flags = 0;
    std::int32_t showCmd = kShowNormal;
    QPoint minPosition{-1, -1};
    QPoint maxPosition{-1, -1};
    // The frame's rectangle in its restored state; right and bottom exclusive.
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    QByteArray toBytes() const;
    // Absent for a value of any other size than 44 bytes, or one that does not say its size.
    static std::optional<WindowPlacement> fromBytes(const QByteArray& bytes);

    static WindowPlacement of(const QWidget& window);
    // Moves the window to the stored place, shown normal. False, and nothing changes, when
    // that place is on no screen now: a window restored there could not be reached.
    bool applyTo(QWidget& window) const;
};

}  // namespace ui
