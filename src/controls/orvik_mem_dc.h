#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>

// A stand-in for a painter during one paint: everything drawn through it goes to an off-screen
// pixmap of the area, and the finished picture reaches the real target in one drawPixmap when
// the object goes out of scope, so the target never shows a half-drawn state. When the target
// is a paged device (a printer or a PDF writer) there is nothing to flicker and drawing goes
// straight to it.
//
// Contract: pDC is active and outlives this object, and nothing else draws through pDC while
// this object lives. Coordinates are the target's own (logical) ones; the canvas has the
// target's devicePixelRatio, so text and images stay sharp on high-DPI screens. Both cases
// start by filling the area with the target's background brush (QPainter::background()).
// UI thread only when the target is a widget, like any painting on one.
class COrvikMemDC {
  public:
    // Opens the surface over *pRect, or over the target's clip box when pRect is null (the
    // whole device when the target does not clip).
    explicit COrvikMemDC(QPainter* pDC, const QRect* pRect = nullptr);
    // Copies the picture to the target (composition "Source": the area is replaced, as a block
    // transfer would) and restores every setting of the target.
    ~COrvikMemDC();

    COrvikMemDC(const COrvikMemDC&) = delete;
    COrvikMemDC& operator=(const COrvikMemDC&) = delete;

    // The painter to draw with: the canvas's, or the target itself when printing.
    QPainter* get() const { return m_pDC; }
    QPainter* operator->() const { return m_pDC; }
    QPainter& operator*() const { return *m_pDC; }

    bool IsOffscreen() const { return m_bOffscreen; }
    // The area covered, in the target's logical coordinates.
    const QRect& Area() const { return m_rcArea; }
    // The off-screen picture; null when printing.
    const QPixmap& Canvas() const { return m_bmpCanvas; }

  private:
    QPixmap m_bmpCanvas;
    QPainter m_canvasPainter;
    QPainter* m_pTargetDC;
    QPainter* m_pDC;
    QRect m_rcArea;
    // The area in the target's physical pixels, where the canvas goes at the end.
    QRect m_rcDevice;
    bool m_bOffscreen;
};
