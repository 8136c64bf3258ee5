// Images of CBtnSTMemDC: icons and their grey and dark copies, masked bitmaps.
#include <QImage>
#include <QPainter>

#include "controls/btn_st_mem_dc.h"
#include "controls/icon_tint.h"

namespace {

// Ink of a disabled picture: the pixels that show and are not white, as the monochrome
// conversion behind the embossed look counts them.
QImage inkShape(const QImage& picture, const QColor& color) {
    QImage shape(picture.size(), QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(picture.devicePixelRatio());
    shape.fill(Qt::transparent);
    const QRgb ink = color.rgba();
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb px = in[x];
            if (qAlpha(px) >= 128 && (px & 0xFFFFFF) != 0xFFFFFF) out[x] = ink;
        }
    }
    return shape;
}

}  // namespace

CBtnSTMemDC::COLORREF CBtnSTMemDC::DimColor(COLORREF c, double f) {
    if (!(f > 0.0 && f <= 1.0)) return c;
    const auto dim = [f](int x) { return static_cast<int>(x - x * f); };
    return controls::makeColorRef(dim(controls::refRed(c)), dim(controls::refGreen(c)),
                                  dim(controls::refBlue(c)));
}

QRgb CBtnSTMemDC::GrayPixel(QRgb pixel) {
    if ((pixel & 0xFFFFFF) == 0) return pixel;
    const int v =
        static_cast<int>(0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel)) & 0xFF;
    return qRgba(v, v, v, qAlpha(pixel));
}

QRgb CBtnSTMemDC::DarkPixel(QRgb pixel) {
    if ((pixel & 0xFFFFFF) == 0) return pixel;
    const COLORREF dark =
        DimColor(controls::makeColorRef(qRed(pixel), qGreen(pixel), qBlue(pixel)), 0.15);
    return qRgba(controls::refRed(dark), controls::refGreen(dark), controls::refBlue(dark),
                 qAlpha(pixel));
}

QIcon CBtnSTMemDC::MakeGrayIcon(const QIcon& hIcon) {
    return controls::recoloredIcon(hIcon, &CBtnSTMemDC::GrayPixel);
}

QIcon CBtnSTMemDC::MakeDarkIcon(const QIcon& hIcon) {
    return controls::recoloredIcon(hIcon, &CBtnSTMemDC::DarkPixel);
}

void CBtnSTMemDC::ReleaseImages() {
    m_iconSlots = {};
    m_bitmapSlots = {};
    m_hGrayIcon = QIcon();
}

quint32 CBtnSTMemDC::StoreIcon(int slot, const QIcon& icon) {
    const QSize size = icon.actualSize(iconSize());
    if (size.isEmpty()) {
        ReleaseImages();
        return 1;
    }
    m_iconSlots[slot] = {icon, size.width(), size.height()};
    return 0;
}

quint32 CBtnSTMemDC::SetIcons(const QIcon& hActive, const QIcon& hIdle) {
    ReleaseImages();
    if (!hActive.isNull()) {
        if (StoreIcon(0, hActive) != 0) return 1;
        m_hGrayIcon = MakeGrayIcon(hActive);
        if (!hIdle.isNull() && StoreIcon(1, hIdle) != 0) return 1;
    }
    update();
    return 0;
}

quint32 CBtnSTMemDC::SetIcons(const QIcon& hActive, MadeIcon idle) {
    return SetIcons(hActive,
                    idle == ICON_MAKE_DARK ? MakeDarkIcon(hActive) : MakeGrayIcon(hActive));
}

quint32 CBtnSTMemDC::SetBitmaps(const QPixmap& active, const QColor& activeTransparent,
                                const QPixmap& idle, const QColor& idleTransparent) {
    ReleaseImages();
    const auto record = [](const QPixmap& picture, const QColor& transparent) {
        BitmapRecord r;
        r.picture = picture;
        r.width = qRound(picture.width() / picture.devicePixelRatio());
        r.height = qRound(picture.height() / picture.devicePixelRatio());
        r.mask = transparent.isValid() ? picture.createMaskFromColor(transparent, Qt::MaskInColor)
                                       : picture.mask();
        return r;
    };
    if (!active.isNull()) {
        m_bitmapSlots[0] = record(active, activeTransparent);
        if (!idle.isNull()) m_bitmapSlots[1] = record(idle, idleTransparent);
    } else if (!idle.isNull()) {
        return 1;
    }
    update();
    return 0;
}

void CBtnSTMemDC::PaintIconImage(QPainter* pDC, bool bHasCaption, const QRect& rcItem,
                                 QRect* pCaption, bool bPressed, bool bDisabled) {
    const bool useIdle = !m_iconSlots[1].icon.isNull() && !bPressed && (m_bCheckMode || !m_bHot);
    const IconRecord& slot = m_iconSlots[useIdle ? 1 : 0];
    const QRect image =
        ComputeImageRect(bHasCaption, rcItem, pCaption, bPressed, slot.width, slot.height);
    const QIcon& icon = bDisabled ? m_hGrayIcon : slot.icon;
    if (icon.isNull()) return;
    const qreal dpr = pDC->device() ? pDC->device()->devicePixelRatioF() : 1.0;
    pDC->drawPixmap(image.topLeft(), icon.pixmap(image.size(), dpr));
}

void CBtnSTMemDC::PaintBitmapImage(QPainter* pDC, bool bHasCaption, const QRect& rcItem,
                                   QRect* pCaption, bool bPressed, bool bDisabled) {
    const bool active = (m_bCheckMode && bPressed) || (!m_bCheckMode && (bPressed || m_bHot));
    const bool useIdle = !m_bitmapSlots[1].picture.isNull() && !active;
    const BitmapRecord& slot = m_bitmapSlots[useIdle ? 1 : 0];
    const QRect image =
        ComputeImageRect(bHasCaption, rcItem, pCaption, bPressed, slot.width, slot.height);

    QPixmap shown = slot.picture;
    if (!slot.mask.isNull()) shown.setMask(slot.mask);
    if (!(bDisabled && m_bGrayBitmapWhenDisabled)) {
        pDC->drawPixmap(image.topLeft(), shown);
        return;
    }
    // Embossed: the picture's ink in the highlight colour one pixel right and down, and in
    // the shadow colour on top at its place.
    QImage work(shown.size(), QImage::Format_ARGB32_Premultiplied);
    work.setDevicePixelRatio(shown.devicePixelRatio());
    work.fill(Qt::white);
    {
        QPainter onWork(&work);
        onWork.drawPixmap(0, 0, shown);
    }
    pDC->drawImage(image.topLeft() + QPoint(1, 1),
                   inkShape(work, palette().color(QPalette::Light)));
    pDC->drawImage(image.topLeft(), inkShape(work, palette().color(QPalette::Dark)));
}
