#pragma once

#include <QIcon>
#include <QImage>
#include <QRgb>
#include <functional>

namespace controls {

// Maps one unpremultiplied ARGB pixel to another.
using PixelRule = std::function<QRgb(QRgb)>;

// The image with every pixel passed through the rule (as unpremultiplied ARGB).
QImage recolored(const QImage& source, const PixelRule& rule);

// An icon that shows the source icon through the rule at whatever size and pixel ratio it is
// asked for, so that a scalable icon stays sharp on every screen. A null source gives a null
// icon.
QIcon recoloredIcon(const QIcon& source, PixelRule rule);

}  // namespace controls
