#include "controls/orvik_mem_dc.h"

#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <cmath>

namespace {

bool isPagedDevice(QPaintDevice* device) {
    return device && (device->devType() == QInternal::Printer ||
                      dynamic_cast<QPagedPaintDevice*>(device) != nullptr);
}

// The target's whole surface in its logical coordinates. Widgets report their size in
// device-independent pixels; images and pixmaps in physical ones.
QRect deviceBoxInLogical(const QPainter& p) {
    QPaintDevice* device = p.device();
    QSizeF size(device->width(), device->height());
    if (device->devType() != QInternal::Widget) size /= device->devicePixelRatioF();
    bool invertible = false;
    const QTransform toLogical = p.combinedTransform().inverted(&invertible);
    const QRectF box(QPointF(0, 0), size);
    return (invertible ? toLogical.mapRect(box) : box).toAlignedRect();
}

QRect clipBox(const QPainter& p) {
    if (p.hasClipping()) return p.clipBoundingRect().toAlignedRect();
    return deviceBoxInLogical(p);
}

}  // namespace

COrvikMemDC::COrvikMemDC(QPainter* pDC, const QRect* pRect)
    : m_pTargetDC(pDC),
      m_pDC(pDC),
      m_rcArea(pRect ? pRect->normalized() : clipBox(*pDC)),
      m_bOffscreen(!isPagedDevice(pDC->device())) {
    if (m_bOffscreen) {
        const QTransform toDevice = pDC->combinedTransform();
        m_rcDevice = toDevice.mapRect(QRectF(m_rcArea)).toAlignedRect();
        const qreal dpr = pDC->device()->devicePixelRatioF();
        const QSize pixels(std::max(1, static_cast<int>(std::ceil(m_rcDevice.width() * dpr))),
                           std::max(1, static_cast<int>(std::ceil(m_rcDevice.height() * dpr))));
        m_bmpCanvas = QPixmap(pixels);
        m_bmpCanvas.setDevicePixelRatio(dpr);
        // Starts transparent so that a translucent background stays translucent on the target.
        m_bmpCanvas.fill(Qt::transparent);
        m_canvasPainter.begin(&m_bmpCanvas);
        m_canvasPainter.setTransform(
            toDevice * QTransform::fromTranslate(-m_rcDevice.left(), -m_rcDevice.top()));
        m_canvasPainter.setFont(pDC->font());
        m_canvasPainter.setPen(pDC->pen());
        m_canvasPainter.setBrush(pDC->brush());
        m_canvasPainter.setBackground(pDC->background());
        m_canvasPainter.setBackgroundMode(pDC->backgroundMode());
        m_canvasPainter.setLayoutDirection(pDC->layoutDirection());
        m_canvasPainter.setRenderHints(pDC->renderHints());
        m_canvasPainter.setOpacity(pDC->opacity());
        m_pDC = &m_canvasPainter;
    } else {
        // Drawing shares the target; what it changes there is put back at the end.
        pDC->save();
    }
    m_pDC->fillRect(m_rcArea, pDC->background());
}

COrvikMemDC::~COrvikMemDC() {
    if (!m_bOffscreen) {
        m_pTargetDC->restore();
        return;
    }
    m_canvasPainter.end();
    m_pTargetDC->save();
    m_pTargetDC->resetTransform();
    m_pTargetDC->setOpacity(1.0);
    m_pTargetDC->setCompositionMode(QPainter::CompositionMode_Source);
    m_pTargetDC->drawPixmap(m_rcDevice.topLeft(), m_bmpCanvas);
    m_pTargetDC->restore();
}
