// Painting of CBtnSTMemDC: the paint of one state and its five operations.
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "controls/btn_st_mem_dc.h"
#include "controls/orvik_mem_dc.h"
#include "controls/paint_util.h"

using controls::toQColor;

void CBtnSTMemDC::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawItem(&painter);
}

void CBtnSTMemDC::DrawItem(QPainter* target) {
    const QRect rcItem = rect();
    COrvikMemDC dc(target, &rcItem);
    QPainter* pDC = dc.get();

    m_bDefaultButton = isDefault();
    m_bPaintPressed = m_bCheckMode ? (isDown() || m_nChecked != 0) : (isDown() || m_bMenuOpen);
    m_bPaintFocused = hasFocus();
    m_bPaintDisabled = !isEnabled();

    QRect work = rcItem;
    pDC->setBackgroundMode(Qt::TransparentMode);

    if (m_bTransparentFace)
        CopyParentBackground(pDC, work);
    else
        PaintFace(pDC, &work);
    PaintEdge(pDC, &work);

    const QString caption = text();
    const bool bHasCaption = !caption.isEmpty();
    QRect rcCaption = rcItem;
    if (!m_iconSlots[0].icon.isNull())
        PaintIconImage(pDC, bHasCaption, rcItem, &rcCaption, m_bPaintPressed, m_bPaintDisabled);
    if (!m_bitmapSlots[0].picture.isNull()) {
        pDC->setBackground(Qt::white);
        PaintBitmapImage(pDC, bHasCaption, rcItem, &rcCaption, m_bPaintPressed, m_bPaintDisabled);
    }
    if (bHasCaption)
        PaintCaption(pDC, caption, rcItem, &rcCaption, m_bPaintPressed, m_bPaintDisabled);

    if (m_bPaintFocused && (!m_bFlatStyle || m_bFocusOnFlat)) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = work.adjusted(3, 3, -3, -3);
        focus.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, pDC, this);
    }
}

quint32 CBtnSTMemDC::PaintFace(QPainter* pDC, QRect* pRect) {
    if (!m_bFlatStyle && (m_bPaintFocused || m_bDefaultButton)) {
        controls::frameRect(pDC, *pRect, Qt::black);
        pRect->adjust(1, 1, -1, -1);
    }
    COLORREF face = m_clr[CLR_FACE_IDLE];
    if (m_bHot || m_bPaintPressed)
        face = m_clr[CLR_FACE_HOT];
    else if (m_bPaintFocused)
        face = m_clr[CLR_FACE_FOCUS];
    pDC->fillRect(*pRect, toQColor(face));
    return 0;
}

quint32 CBtnSTMemDC::PaintEdge(QPainter* pDC, QRect* pRect) {
    const QPalette& pal = palette();
    const QColor highlight = pal.color(QPalette::Light);
    const QColor light3d = pal.color(QPalette::Midlight);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor darkShadow = pal.color(QPalette::Shadow);

    if (m_bPaintPressed) {
        if (!m_bFlatStyle)
            controls::frameRect(pDC, *pRect, shadow);
        else if (m_bFlatEdges)
            controls::draw3dRect(pDC, *pRect, shadow, highlight);
        return 0;
    }
    if (!m_bFlatStyle) {
        // Right and bottom are one past the last pixel, as the lines below count them.
        const int L = pRect->left(), T = pRect->top();
        const int R = L + pRect->width(), B = T + pRect->height();
        controls::drawPolyline(pDC, highlight, {{L, B - 1}, {L, T}, {R, T}});
        controls::drawPolyline(pDC, light3d, {{L + 1, B - 1}, {L + 1, T + 1}, {R, T + 1}});
        controls::drawPolyline(pDC, darkShadow, {{L, B - 1}, {R - 1, B - 1}, {R - 1, T - 1}});
        controls::drawPolyline(pDC, shadow, {{L + 1, B - 2}, {R - 2, B - 2}, {R - 2, T}});
    } else if (m_bHot && m_bFlatEdges) {
        controls::draw3dRect(pDC, *pRect, highlight, shadow);
    }
    return 0;
}

QRect CBtnSTMemDC::ComputeImageRect(bool bHasCaption, const QRect& rcItem, QRect* pCaption,
                                    bool bPressed, int w, int h) const {
    QRect image = rcItem;
    const auto centre = [](int start, int span, int size) { return start + (span - size) / 2; };
    switch (m_nImageLayout) {
        case ST_ALIGN_VERT:
            image.moveLeft(centre(rcItem.left(), rcItem.width(), w));
            if (bHasCaption) {
                image.moveTop(m_ptImageMargin.y());
                pCaption->setTop(pCaption->top() + h);
            } else {
                image.moveTop(centre(rcItem.top(), rcItem.height(), h));
            }
            break;
        case ST_ALIGN_HORIZ_RIGHT:
            if (bHasCaption) {
                const int width = pCaption->width();
                pCaption->setLeft(m_ptImageMargin.x());
                pCaption->setRight(width - w - m_ptImageMargin.x() - 1);
                image.moveLeft(rect().width() - m_ptImageMargin.x() - w);
            } else {
                image.moveLeft(centre(rcItem.left(), rcItem.width(), w));
            }
            image.moveTop(centre(rcItem.top(), rcItem.height(), h));
            break;
        case ST_ALIGN_HORIZ:
        default:
            if (bHasCaption) {
                image.moveLeft(rcItem.left() + m_ptImageMargin.x());
                pCaption->setLeft(pCaption->left() + w + m_ptImageMargin.x());
            } else {
                image.moveLeft(centre(rcItem.left(), rcItem.width(), w));
            }
            image.moveTop(centre(rcItem.top(), rcItem.height(), h));
            break;
    }
    image.setSize(QSize(w, h));
    if (bPressed && !m_bCheckMode) image.translate(m_ptPushShift);
    return image;
}

void CBtnSTMemDC::PaintCaption(QPainter* pDC, const QString& text, const QRect&, QRect* pCaption,
                               bool bPressed, bool bDisabled) {
    if (bPressed && !m_bCheckMode) pCaption->translate(m_ptPushShift);

    constexpr int kFlags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    // Measured at the top-left of the space; the block is then centred in it both ways.
    QRect block = pDC->boundingRect(
        QRect(pCaption->topLeft(), QSize(pCaption->width(), 0xFFFF)),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, text);
    block.moveTopLeft(pCaption->topLeft());
    block.translate((pCaption->width() - block.width()) / 2,
                    (pCaption->height() - block.height()) / 2);
    *pCaption = block;

    pDC->setBackgroundMode(Qt::TransparentMode);
    if (bDisabled) {
        pDC->setPen(palette().color(QPalette::Light));
        pDC->drawText(block.translated(1, 1), kFlags, text);
        pDC->setPen(palette().color(QPalette::Dark));
        pDC->drawText(block, kFlags, text);
        return;
    }
    COLORREF textColor = m_clr[CLR_TEXT_IDLE];
    if (m_bHot || bPressed)
        textColor = m_clr[CLR_TEXT_HOT];
    else if (m_bPaintFocused)
        textColor = m_clr[CLR_TEXT_FOCUS];
    pDC->setPen(toQColor(textColor));
    pDC->drawText(block, kFlags, text);
}

void CBtnSTMemDC::CopyParentBackground(QPainter* pDC, const QRect& rect) {
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (m_pixParentCopy.isNull()) {
        // The parent alone (its background and its own painting), without its children:
        // those include this button.
        const qreal dpr = devicePixelRatioF();
        m_pixParentCopy = QPixmap(size() * dpr);
        m_pixParentCopy.setDevicePixelRatio(dpr);
        m_pixParentCopy.fill(Qt::transparent);
        parent->render(&m_pixParentCopy, QPoint(), QRegion(geometry()),
                       QWidget::DrawWindowBackground);
    }
    pDC->drawPixmap(rect.topLeft(), m_pixParentCopy);
}
