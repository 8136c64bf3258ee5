#pragma once

#include <QColor>
#include <cstdint>

// Colours that the controls keep as 0x00BBGGRR values, the layout their settings are documented
// in, so that a value such as 0x993300 means the same dark blue here as in those settings.
namespace controls {

using COLORREF = std::uint32_t;

// "No colour": the control picks its own (the style's frame, for instance).
inline constexpr COLORREF kNoColor = 0xFFFFFFFFu;

constexpr COLORREF makeColorRef(int r, int g, int b) {
    return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
           (static_cast<COLORREF>(b & 0xFF) << 16);
}
constexpr int refRed(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int refGreen(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int refBlue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// Opaque colour of the value; kNoColor gives an invalid QColor.
inline QColor toQColor(COLORREF c) {
    return c == kNoColor ? QColor() : QColor(refRed(c), refGreen(c), refBlue(c));
}
// The value of an opaque colour (alpha is dropped); an invalid colour gives kNoColor.
inline COLORREF toColorRef(const QColor& c) {
    return c.isValid() ? makeColorRef(c.red(), c.green(), c.blue()) : kNoColor;
}

}  // namespace controls
