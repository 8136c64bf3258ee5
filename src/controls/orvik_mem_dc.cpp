#include "controls/orvik_mem_dc.h"

#include <QPagedPaintDevice>
#include <QPaintDevice>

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
        // Everything below is in the target's physical pixels: deviceTransform() is the whole
        // way there from logical coordinates, pixel ratio included.
        const QTransform toDevice = pDC->deviceTransform();
        m_rcDevice = toDevice.mapRect(QRectF(m_rcArea)).toAlignedRect();
        m_bmpCanvas = QPixmap(m_rcDevice.size().expandedTo(QSize(1, 1)));
        // The canvas keeps the ratio so that text and icons pick their high-resolution forms.
        m_bmpCanvas.setDevicePixelRatio(pDC->device()->devicePixelRatioF());
        // Starts transparent so that a translucent background stays translucent on the target.
        m_bmpCanvas.fill(Qt::transparent);
        m_canvasPainter.begin(&m_bmpCanvas);
        // The canvas painter brings its own mapping to its pixels; the world transform makes
        // the whole equal to the target's, moved to the canvas's corner.
        const QTransform canvasOwn = m_canvasPainter.deviceTransform();
        m_canvasPainter.setWorldTransform(
            toDevice * QTransform::fromTranslate(-m_rcDevice.left(), -m_rcDevice.top()) *
            canvasOwn.inverted());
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
    // World transform undoing the target's own mapping: drawing is then in physical pixels.
    m_pTargetDC->resetTransform();
    m_pTargetDC->setWorldTransform(m_pTargetDC->deviceTransform().inverted());
    m_pTargetDC->setOpacity(1.0);
    m_pTargetDC->setCompositionMode(QPainter::CompositionMode_Source);
    m_pTargetDC->drawPixmap(QRectF(m_rcDevice.topLeft(), QSizeF(m_bmpCanvas.size())), m_bmpCanvas,
                            QRectF(m_bmpCanvas.rect()));
    m_pTargetDC->restore();
}
